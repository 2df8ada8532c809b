#include "zo/platform/key_state.h"

#include "zo/platform/key_state_source.h"
#include "zo/platform/platform_factory.h"

#include <QCoreApplication>

namespace zo {

namespace {

std::unique_ptr<key_state_source>& current_source()
{
    static std::unique_ptr<key_state_source> source;
    return source;
}

void remove_platform_source()
{
    current_source().reset();
}

// Runs inside the application object's constructor, so the tracker sees the very first key
// event; the post routine drops it while the application object still exists.
void install_platform_source()
{
    current_source() = make_key_state_source();
    qAddPostRoutine(remove_platform_source);
}

Q_COREAPP_STARTUP_FUNCTION(install_platform_source)

} // namespace

bool key_state_available()
{
    return current_source() != nullptr;
}

bool is_key_down(int virtual_key)
{
    const auto& source = current_source();
    return source && source->is_down(virtual_key);
}

std::unique_ptr<key_state_source> set_key_state_source(std::unique_ptr<key_state_source> source)
{
    std::swap(current_source(), source);
    return source;
}

} // namespace zo
