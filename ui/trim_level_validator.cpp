#include "ui/trim_level_validator.h"

#include <climits>

namespace {

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

}  // namespace

bool ParseDialogInt(const QString& text, int& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype firstDigit = i;
    long long magnitude = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Past INT_MAX + 1 the exact value no longer matters: it is clamped below.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (text[i].unicode() - u'0');
    }
    if (i == firstDigit) return false;
    while (i < n && IsBlank(text[i])) ++i;
    if (i != n) return false;
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) signedValue = INT_MAX;
    if (signedValue < INT_MIN) signedValue = INT_MIN;
    value = static_cast<int>(signedValue);
    return true;
}

QValidator::State CTrimLevelValidator::validate(QString& input, int& /*pos*/) const {
    int value = 0;
    if (ParseDialogInt(input, value)) return value >= kMin && value <= kMax ? Acceptable : Invalid;
    // On the way to a number: nothing yet, blanks, a sign.
    const QString bare = input.trimmed();
    if (bare.isEmpty() || bare == QLatin1String("+") || bare == QLatin1String("-")) return Intermediate;
    return Invalid;
}
