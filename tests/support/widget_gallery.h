#pragma once

// Pages that show the widget set for a person to look at (scripts/screenshots.sh photographs
// them). A page is a top-level widget built the way the main window builds its own: an
// lfgui::qt_hybrid with the window's central style sheet and dark fill.

#include <QString>
#include <QStringList>

class QWidget;

namespace zo_test {

// The page names, in the order the screenshot script takes them.
QStringList gallery_page_names();

// A new page, or null for an unknown name. The caller owns it.
QWidget* make_gallery_page(const QString& name);

} // namespace zo_test
