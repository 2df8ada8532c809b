#pragma once

// The live Space key state on Linux, where no synchronous key-state query exists: an event
// filter on the application object follows the Space key through Qt's key events.

#include "zo/platform/key_state_source.h"

#include <QObject>
#include <QPointer>

#include <atomic>

namespace zo {

class key_state_tracker final : public QObject, public key_state_source {
public:
    // Installs itself as an event filter on watched (the application object, so it sees the key
    // events of every window of the GUI thread). Removed again on destruction.
    explicit key_state_tracker(QObject* watched);
    ~key_state_tracker() override;

    bool is_down(int virtual_key) const override;

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    QPointer<QObject> watched;
    std::atomic<bool> space_down{false};
};

} // namespace zo
