// What the Trim Level field takes: a whole number from 0 to 32, with blanks around
// it and a sign allowed. The field refuses keys that could never make one, so a
// value outside the range is only ever there when set from outside, and the dialog
// checks hasAcceptableInput() before a run.
#pragma once

#include <QValidator>

// Reads a decimal integer: blanks and tabs around it, an optional sign, at least one
// digit, nothing else. A number too large for an int is clamped to INT_MIN/INT_MAX.
bool ParseDialogInt(const QString& text, int& value);

class CTrimLevelValidator : public QValidator {
    Q_OBJECT

public:
    static constexpr int kMin = 0;
    static constexpr int kMax = 32;
    explicit CTrimLevelValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};
