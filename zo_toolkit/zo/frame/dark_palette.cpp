/*
 * Builds a dark palette by deriving a full set of colours from one grey and then overwriting the
 * listed roles for the active, inactive and disabled groups.
 */
#include "zo/frame/dark_palette.h"

#include <QColor>

namespace zo {

QPalette dark_palette()
{
    const QColor window(47, 47, 47);
    const QColor text(198, 213, 210);
    const QColor base(34, 34, 34);
    const QColor button(60, 60, 60);
    const QColor disabled_text(110, 118, 117);

    // The loop does not set every role; those it leaves out keep what QPalette derives from this
    // grey.
    QPalette p(window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Only WindowText, Text and ButtonText follow this choice. Tooltip text keeps the normal
        // colour in a disabled group, and placeholder text uses the dim one in all three groups.
        const QColor& fore = group == QPalette::Disabled ? disabled_text : text;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, fore);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(41, 41, 41));
        p.setColor(group, QPalette::Text, fore);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, fore);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, disabled_text);
        p.setColor(group, QPalette::Highlight, QColor(99, 99, 99));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(120, 170, 220));
        p.setColor(group, QPalette::Light, QColor(80, 80, 80));
        p.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        p.setColor(group, QPalette::Mid, QColor(55, 55, 55));
        p.setColor(group, QPalette::Dark, QColor(30, 30, 30));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

} // namespace zo
