#pragma once

// Editing a widget's Qt style sheet by declaration instead of by whole text.

#include <QString>

#include <map>
#include <string>

class QWidget;

namespace zo::qt {

// Flat declarations (name:value;) kept in an ordered table and written back as style-sheet text.
// Selectors and names order byte-wise; the empty selector holds the widget's own declarations,
// written without braces.
class stylesheet {
public:
    // Puts the declarations of text into the empty selector. The text is cut at every ';', each
    // piece at its first ':' into name and value. Nothing is trimmed (" color" is another name
    // than "color"); a piece with an empty name or value is dropped; a later name wins.
    void set(const std::string& text);

    // The sheet as text: per non-empty selector "selector{" ... "}\n", each declaration as
    // "name:value;" in name order; selectors without declarations give nothing.
    std::string text() const;

    // Sets text() as the widget's style sheet.
    void apply(QWidget* widget) const;

private:
    std::map<std::string, std::map<std::string, std::string>> selectors;
};

// Merges declarations ("name:value;..."; a missing last ';' is added) into the widget's style
// sheet: a declaration whose "name:" occurs anywhere in the sheet replaces the first occurrence
// (up to its ';') in place, so the order of the sheet stays; any other is appended. The search
// is a plain substring search, so it may also hit inside a selector block.
void merge_stylesheet(QWidget* widget, QString declarations);

} // namespace zo::qt
