// Numbers the user types: digits with blanks around them, inside the bounds the
// caller gives, and never an overflow on the way, however many digits.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/whole_number.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(WholeNumber, AcceptsDigitsInsideTheBoundsOnly) {
    struct Case {
        const char* text;
        int64_t low, high;
        bool accepted;
        int64_t value;
    };
    const Case cases[] = {
        {"8", 1, 256, true, 8},
        {" 8\t", 1, 256, true, 8},
        {"256", 1, 256, true, 256},
        {"257", 1, 256, false, 0},
        {"0", 1, 256, false, 0},
        {"7", 0, 5, false, 0},  // one digit past a bound below ten
        {"", 0, 5, false, 0},
        {"  ", 0, 5, false, 0},
        {"8.5", 0, 100, false, 0},
        {"-1", 0, 100, false, 0},
        {"1 2", 0, 100, false, 0},
        {"9223372036854775807", 0, kMax, true, kMax},
        {"9223372036854775808", 0, kMax, false, 0},  // one past: would wrap
        {"99999999999999999999999", 0, kMax, false, 0},
        {"0000000000000000000000042", 0, 100, true, 42},
    };
    for (const Case& c : cases) {
        int64_t value = -7;
        EXPECT_EQ(ParseWholeNumber(c.text, c.low, c.high, value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.accepted ? c.value : -7) << '"' << c.text << '"';
    }
}

}  // namespace
