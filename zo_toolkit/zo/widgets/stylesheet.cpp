/*
 * Edits style sheets by declaration in two independent ways. The class gathers name and value
 * pairs in a sorted table, from which text() builds a sheet and apply() replaces the widget's
 * whole sheet. merge_stylesheet() keeps no table: it patches the text the widget already has and
 * sets the result.
 */
#include "zo/widgets/stylesheet.h"

#include "zo/core/text.h"

#include <QWidget>

namespace zo::qt {

void stylesheet::set(const std::string& text)
{
    // Created on first use; later calls add to the same table, so names that text does not mention
    // keep their values.
    auto& own = selectors[std::string()];
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::vector<std::string> parts = zo::split(piece, ':', 1);
        // A closing ';' leaves an empty last piece, which is dropped here too.
        if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty())
            own[parts[0]] = parts[1];
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

std::string stylesheet::text() const
{
    std::string out;
    for (const auto& [selector, declarations] : selectors) {
        if (declarations.empty())
            continue;
        if (!selector.empty())
            out += selector + "{";
        for (const auto& [name, value] : declarations)
            out += name + ":" + value + ";";
        if (!selector.empty())
            out += "}\n";
    }
    return out;
}

void stylesheet::apply(QWidget* widget) const
{
    widget->setStyleSheet(QString::fromStdString(text()));
}

void merge_stylesheet(QWidget* widget, QString declarations)
{
    if (declarations.isEmpty())
        return;
    if (!declarations.endsWith(QLatin1Char(';')))
        declarations += QLatin1Char(';');

    QString sheet = widget->styleSheet();
    int i = 0;
    while (i < declarations.size()) {
        const int end = declarations.indexOf(QLatin1Char(';'), i);   // always found: the text ends with ';'
        const QString declaration = declarations.mid(i, end - i + 1);
        const int colon = declarations.indexOf(QLatin1Char(':'), i);
        // Without a ':' the key is the rest of the text, as a search for it up to the end gives.
        const QString key = colon < 0 ? declarations.mid(i) : declarations.mid(i, colon - i + 1);
        // The key includes its ':'. Merging "a:9" into "a:1;b:2;" finds "a:" at 0, replaces 4
        // characters and gives "a:9;b:2;".
        const int at = sheet.indexOf(key);
        if (at < 0) {
            sheet += declaration;
        } else {
            const int old_end = sheet.indexOf(QLatin1Char(';'), at);
            // Without a ';' after the match, the old declaration runs to the end of the sheet.
            const int old_length = old_end < 0 ? sheet.size() - at : old_end - at + 1;
            if (sheet.mid(at, old_length) != declaration)
                sheet.replace(at, old_length, declaration);
        }
        i = end + 1;
    }
    widget->setStyleSheet(sheet);
}

} // namespace zo::qt
