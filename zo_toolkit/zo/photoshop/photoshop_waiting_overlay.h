#pragma once

// The veil over the main window while a Photoshop job runs: the window darkened, a large title
// just above the middle with dots running after it, and a small line of text below the middle.
// GUI thread only; the dots advance only while the event loop runs.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace zo {

class photoshop_waiting_overlay : public QWidget {
    Q_OBJECT
public:
    // Hides its overlay when destroyed. Shared (std::make_shared) between the action that shows
    // the overlay and the job, so the overlay goes when the last holder does. Guarded: a job that
    // outlives the overlay hides nothing.
    class auto_hider {
    public:
        explicit auto_hider(QWidget* overlay);
        ~auto_hider();
        auto_hider(const auto_hider&) = delete;
        auto_hider& operator=(const auto_hider&) = delete;

    private:
        QPointer<QWidget> overlay_;
    };

    // animated: dots run every 450 ms from now on, and from each show to the following hide.
    photoshop_waiting_overlay(bool animated, QWidget* parent = nullptr);

    // Both repaint at once; a new title starts its dots from none.
    void set_title(const QString& value);
    void set_text(const QString& value);

    // One step of the dots (the timer's tick): with a title, shows dot_count dots and moves
    // dot_count on, 0 → 1 → 2 → 3 → 0. Without a title nothing changes.
    void tick();

    QString title;
    QString text;
    QString dots;   // 0 to 3 "." drawn after the title
    QTimer dot_timer;
    bool animated;
    int dot_count = 0;   // 0..3: the dots the next tick shows

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

} // namespace zo
