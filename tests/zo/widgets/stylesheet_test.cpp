/*
 * Checks two ways of editing style sheet text. A stylesheet object collects declarations by name
 * over one or more set calls and gives them back sorted, while merge_stylesheet edits the text a
 * widget already has and keeps its order. Each table row runs on a fresh object or widget, so no
 * row sees what another left behind.
 */
#include "zo/widgets/stylesheet.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(stylesheet, set_parses_flat_declarations)
{
    struct row {
        const char* name;
        const char* text;
        const char* want;
    };
    // A declaration splits at its first colon, which keeps url(:/a.png) whole. A space counts as
    // part of the name, so " color" and "color" are two names, and the space sorts first.
    const row rows[] = {
        {"later name wins", "color:red;color:blue;", "color:blue;"},
        {"value keeps later colons", "image:url(:/a.png);", "image:url(:/a.png);"},
        {"no colon, empty name, empty value dropped", "border;:red;margin:;x:1", "x:1;"},
        {"last declaration without ';' is taken", "a:1;b:2", "a:1;b:2;"},
        {"sorted by name", "z:1;a:2;", "a:2;z:1;"},
        {"nothing trimmed", " color:red;color: blue", " color:red;color: blue;"},
        {"empty text", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::qt::stylesheet sheet;
        sheet.set(r.text);
        EXPECT_EQ(sheet.text(), r.want);
    }
}

TEST(stylesheet, set_accumulates_and_apply_sets_the_text)
{
    zo::qt::stylesheet sheet;
    sheet.set("color:red;");
    // Replaces the red of the first call and adds a name that sorts ahead of it.
    sheet.set("background:black;color:white");
    QWidget w;
    sheet.apply(&w);
    EXPECT_EQ(w.styleSheet(), "background:black;color:white;");
}

TEST(merge_stylesheet, replaces_in_place_and_appends_the_rest)
{
    struct row {
        const char* name;
        const char* sheet;
        const char* declarations;
        const char* want;
    };
    // In the first row margin stays ahead of border, although the new declarations name border
    // first.
    const row rows[] = {
        {"both replaced in place, order kept", "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);",
         "border:none;margin:2px 2px 2px 2px;", "margin:2px 2px 2px 2px;border:none;"},
        {"same declaration stays, other replaced", "border:none;margin:0px;", "border:none;margin:2px 2px 2px 2px;",
         "border:none;margin:2px 2px 2px 2px;"},
        {"missing ';' added", "color:red;", "background:blue", "color:red;background:blue;"},
        {"unknown name appended", "", "a:1;b:2;", "a:1;b:2;"},
        {"empty declarations change nothing", "color:red", "", "color:red"},
        {"key found inside a selector block", "QLabel{color:red;}", "color:blue;", "QLabel{color:blue;}"},
        {"only the first occurrence", "color:red;QLabel{color:red;}", "color:blue;", "color:blue;QLabel{color:red;}"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget w;
        w.setStyleSheet(r.sheet);
        zo::qt::merge_stylesheet(&w, r.declarations);
        EXPECT_EQ(w.styleSheet(), r.want);
    }
}

} // namespace
