#include "zo/platform/platform_factory.h"

#include "zo/platform/linux/key_state_tracker.h"

#include <QCoreApplication>

namespace zo {

std::unique_ptr<key_state_source> make_key_state_source()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !app->inherits("QGuiApplication"))
        return nullptr;
    return std::make_unique<key_state_tracker>(app);
}

} // namespace zo
