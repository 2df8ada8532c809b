#pragma once

// Dark combo boxes that leave the mouse wheel to their parent and report clicks, and a line
// edit that selects its whole text when it gains focus.

#include <QComboBox>
#include <QLineEdit>

namespace zo {

class combobox : public QComboBox {
    Q_OBJECT
public:
    explicit combobox(QWidget* parent = nullptr);

    // True: a wheel turn leaves the current item alone and the event unhandled, so Qt offers it
    // to the parent (a scrolled panel keeps scrolling).
    bool ignore_wheel = true;

    static QString sheet();        // framed
    static QString sheet_flat();   // borderless, grey text

signals:
    // After every mouse release on the box.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};

class combobox_flat : public combobox {
public:
    explicit combobox_flat(QWidget* parent = nullptr);
};

class combobox_lineedit : public QLineEdit {
    Q_OBJECT
public:
    explicit combobox_lineedit(QWidget* parent = nullptr);

protected:
    // Selects all from the event loop, after the focus change: the click that gave the focus
    // would otherwise place the cursor and undo the selection.
    void focusInEvent(QFocusEvent* e) override;
};

} // namespace zo
