/*
 * Cleans the text in place during validation, so that every input can be accepted.
 */
#include "zo/widgets/validator_numbers_percent.h"

validator_numbers_percent::validator_numbers_percent(QObject* parent)
    : QValidator(parent)
{
}

QValidator::State validator_numbers_percent::validate(QString& text, int& /*pos*/) const
{
    fixup(text);
    return Acceptable;
}

void validator_numbers_percent::fixup(QString& text) const
{
    text = text.trimmed();
    // Read after trimming, so trailing blanks don't hide the sign, and before the filter, which
    // drops each '%': "5%0%" becomes "50%".
    const bool percent = text.endsWith(QLatin1Char('%'));
    QString kept;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept += c;
    }
    if (percent)
        kept += QLatin1Char('%');
    text = kept;
}
