#include "zo/frame/language.h"

#include <QSettings>

namespace zo {

QMap<QLocale::Language, QString> language_codes = {
    {QLocale::English, QStringLiteral("en")},
    {QLocale::French, QStringLiteral("fr")},
    {QLocale::German, QStringLiteral("de")},
    {QLocale::Korean, QStringLiteral("kr")},
};

QList<QLocale> offered_locales = {
    QLocale(QLocale::German, QLocale::AnyCountry),
    QLocale(QLocale::English, QLocale::AnyCountry),
};

QString language_code(const QLocale& locale)
{
    return language_codes.value(locale.language());
}

QString language_from_settings(const QString& key)
{
    const QString stored = QSettings().value(key).toString();
    if (!stored.isEmpty())
        return stored;
    const QLocale::Language system = QLocale::system().language();
    if (language_codes.contains(system) && offered_locales.contains(QLocale(system, QLocale::AnyCountry)))
        return language_codes.value(system);
    return language_codes.value(QLocale::English);
}

} // namespace zo
