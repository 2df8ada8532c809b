#include "zo/platform/linux/key_state_tracker.h"

#include "zo/platform/key_state.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace zo {

key_state_tracker::key_state_tracker(QObject* watched)
    : watched(watched)
{
    watched->installEventFilter(this);
}

key_state_tracker::~key_state_tracker()
{
    if (watched)
        watched->removeEventFilter(this);
}

bool key_state_tracker::is_down(int virtual_key) const
{
    return virtual_key == vk_space && space_down.load(std::memory_order_relaxed);
}

bool key_state_tracker::eventFilter(QObject* target, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Auto-repeated presses count too: they set the state again after it was forgotten
        // while the key stayed held.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            space_down = true;
        break;
    case QEvent::KeyRelease: {
        // X11 sends each auto-repeat as a release and a press; only the real release counts.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
            space_down = false;
        break;
    }
    case QEvent::FocusOut:
        // Only a focus-out of the window: when a click moves the focus between widgets, the
        // release still reaches this application, and forgetting the key there would cost the
        // click itself (a held Space and a click in the view start panning).
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            space_down = false;
        break;
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
        space_down = false;
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            space_down = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(target, event);
}

} // namespace zo
