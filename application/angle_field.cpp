#include "angle_field.h"

#include "zo/frame/language.h"

angle_field::angle_field(const QLocale& language, QWidget* parent)
    : zo::spinbox_double(parent)
{
    setLocale(language);
}

QLocale angle_field::interface_locale()
{
    const QString code = zo::language_from_settings(QStringLiteral("lang"));
    // "kr" is the program's code for Korean, not an ISO code QLocale knows.
    const QLocale::Language language = zo::language_codes.key(code, QLocale::AnyLanguage);
    return language != QLocale::AnyLanguage ? QLocale(language) : QLocale(code);
}

QString angle_field::with_own_mark(QString text) const
{
    const QChar mark = locale().decimalPoint();
    for (QChar& c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            c = mark;
    }
    return text;
}

QValidator::State angle_field::validate(QString& text, int& pos) const
{
    // One character for another: the cursor stays where it was.
    text = with_own_mark(text);
    return zo::spinbox_double::validate(text, pos);
}

double angle_field::valueFromText(const QString& text) const
{
    return zo::spinbox_double::valueFromText(with_own_mark(text));
}
