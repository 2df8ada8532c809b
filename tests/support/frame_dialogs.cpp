/*
 * Polls with a timer for an active modal widget and hands it to a callback, so that a test can
 * answer a dialog whose own event loop blocks it. The helpers stack: click_on_next_box goes
 * through on_next_box, which goes through on_next_modal. They merely arm the timer and return, so
 * call them before the code that opens the dialog.
 */
#include "support/frame_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

namespace zo_test {

void on_next_modal(std::function<void(QWidget*)> act, int timeout_ms)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act = std::move(act), timeout_ms] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && clock->elapsed() < timeout_ms)
            return;
        // Stopped before act runs, because act may enter an event loop in which another tick would
        // call it again. deleteLater, since the timer's connection owns the lambda now running.
        timer->stop();
        timer->deleteLater();
        if (modal)
            act(modal);
    });
    timer->start();
}

box_facts read_box(QMessageBox* box)
{
    box_facts facts;
    facts.title = box->windowTitle();
    facts.text = box->text();
    if (const auto* buttons = box->findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* b : buttons->buttons())
            facts.button_texts << b->text();
    }
    if (box->defaultButton())
        facts.default_text = box->defaultButton()->text();
    return facts;
}

// seen is kept as a plain pointer, so it must outlive the wait.
void on_next_box(std::function<void(QMessageBox*)> act, box_facts* seen, int timeout_ms)
{
    on_next_modal(
        [act = std::move(act), seen](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                // An unexpected dialog would otherwise keep the test blocked in its event loop.
                modal->close();
                return;
            }
            if (seen)
                *seen = read_box(box);
            act(box);
        },
        timeout_ms);
}

void click_on_next_box(QMessageBox::StandardButton button, box_facts* seen, int timeout_ms)
{
    on_next_box([button](QMessageBox* box) { box->button(button)->click(); }, seen, timeout_ms);
}

QAbstractButton* button_with_text(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void press_key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asked once more, so a condition met during the last round still counts after the timeout.
    return done();
}

} // namespace zo_test
