#pragma once

// A combobox without items, drawn entirely by a hook, that opens a panel of widgets below
// itself. The panel is a hidden child of popup_parent (the top-level window); each showPopup
// toggles it.

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QVBoxLayout;

namespace zo {

class button_combobox : public QComboBox {
    Q_OBJECT
public:
    // The panel type, so an event filter can tell it apart.
    class combo_box_widget : public QWidget {
    public:
        using QWidget::QWidget;
    };

    button_combobox(const QString& text, int popup_width, int popup_height, QWidget* popup_parent,
                    QWidget* parent = nullptr);
    // Deletes the panel unless its parent already did.
    ~button_combobox() override;

    // The button's whole painting; empty paints nothing.
    std::function<void(QPainter&)> paint;
    // The caption; drawn by the owner's paint hook, not by the class.
    QString text;
    // The next showPopup only clears this flag.
    bool skip_next_popup = false;
    // The panel; its parent owns it, so it is held by a guarded pointer.
    QPointer<combo_box_widget> popup;
    // Layout of the panel (margin 10, spacing 0); the owner adds the panel's widgets to it.
    QVBoxLayout* popup_layout = nullptr;

    void showPopup() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

} // namespace zo
