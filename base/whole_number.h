// Numbers given as text by the user (command-line options, profile keys): digits
// only, blanks around them allowed ("8", " 8 ", not "8.5", "-1", "eight" or "").
#pragma once

#include <cstdint>
#include <string>

// The number in `text` when it lies in [low, high] (0 <= high); false, and `value`
// untouched, otherwise. Checked before every digit: no overflow however long.
inline bool ParseWholeNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return false;
    const size_t end = text.find_last_not_of(" \t") + 1;
    int64_t number = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const int digit = text[i] - '0';
        if (number > (high - digit) / 10) return false;  // past high, or past int64_t
        number = number * 10 + digit;
        if (number > high) return false;
    }
    if (number < low) return false;
    value = number;
    return true;
}
