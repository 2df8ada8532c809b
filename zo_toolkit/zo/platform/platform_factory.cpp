/*
 * Chooses the concrete class behind each platform interface. The key state and screen profile
 * choices depend on the application object at the moment of the call, so they must be made after
 * it exists; COM and the registry get the same class every time.
 */
#include "zo/platform/platform_factory.h"

#include "zo/platform/linux/com_runtime_unavailable.h"
#include "zo/platform/linux/key_state_tracker.h"
#include "zo/platform/linux/registry_source_unavailable.h"
#include "zo/platform/linux/x11_screen_profile_source.h"

#include <QCoreApplication>

namespace zo {

namespace {

class no_screen_profiles final : public screen_profile_source {
public:
    std::optional<screen_profile> profile(int) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<key_state_source> make_key_state_source()
{
    QCoreApplication* app = QCoreApplication::instance();
    // The test goes by class name and includes subclasses, so a QApplication passes and a plain
    // QCoreApplication does not.
    if (app == nullptr || !app->inherits("QGuiApplication"))
        return nullptr;
    return std::make_unique<key_state_tracker>(app);
}

std::unique_ptr<screen_profile_source> make_screen_profile_source()
{
    if (x11_screen_profile_source::qt_runs_on_x11())
        return std::make_unique<x11_screen_profile_source>();
    return std::make_unique<no_screen_profiles>();
}

std::unique_ptr<com::runtime> make_com_runtime()
{
    return std::make_unique<com_runtime_unavailable>();
}

std::unique_ptr<registry_source> make_registry_source()
{
    return std::make_unique<registry_source_unavailable>();
}

} // namespace zo
