#pragma once

// A dark line edit whose frame colour is a member.

#include <QColor>
#include <QLineEdit>

namespace zo {

class lineedit : public QLineEdit {
    Q_OBJECT
public:
    // Both border colours rgb(99,99,99); no macOS focus rectangle.
    explicit lineedit(const QString& text = QString(), QWidget* parent = nullptr);

    QColor default_border_color;
    QColor border_color;

    // The sheet with the given frame colour (red, green and blue only).
    static QString sheet(const QColor& border);
};

} // namespace zo
