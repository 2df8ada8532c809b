#pragma once

// The user-interface language: one short code per run ("de", "en", "fr", ...), stored under the
// settings key "lang"; an empty value follows the system language. A new code takes effect at the
// next start only. Main thread only.

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>

class QWidget;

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

// After the settings dialog: when the code of "lang" now differs from `previous`, asks whether to
// continue working or to quit so the new language can take effect. Only "Quit now" quits (through
// QCoreApplication::quit) and returns true; Escape or closing the box means "Continue working".
bool ask_restart_on_language_change(QWidget* parent, const QString& previous);

// Writes the help page for the current language and opens it in the browser. `page_template` is a
// file path with %1 for the language code; the English page stands in when the language has none.
// The copy goes into the user's own cache folder (owner-only), named
// "<application name, lower case, no blanks>_help_<code>.html".
void open_help(const QString& page_template);

// The folder open_help writes into.
QString help_folder();

} // namespace zo
