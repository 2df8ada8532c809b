#pragma once

#include <QValidator>

// Keeps the digits and points of a percentage text and a trailing '%': " 12,5 %" becomes "125%",
// "a1.2.3b" "1.2.3". Every text is acceptable once cleaned; the cursor position is left alone.
class validator_numbers_percent : public QValidator {
public:
    explicit validator_numbers_percent(QObject* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};
