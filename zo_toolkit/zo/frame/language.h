#pragma once

// The user-interface language: one short code per run ("de", "en", "fr", ...), stored under the
// settings key "lang"; an empty value follows the system language.

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>

namespace zo {

// Language -> code. Korean is "kr" (not the ISO code) and is never chosen automatically.
extern QMap<QLocale::Language, QString> language_codes;

// Languages that may be chosen automatically. German and English from the start; start-up
// appends French, Italian and Spanish. Only languages that also have a code can be chosen.
extern QList<QLocale> offered_locales;

// The code of the locale's language, or empty when it has none.
QString language_code(const QLocale& locale);

// The stored code for the key, unchanged when not empty; else the system language's code when
// it is offered, else "en".
QString language_from_settings(const QString& key);

} // namespace zo
