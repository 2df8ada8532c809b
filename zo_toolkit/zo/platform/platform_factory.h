#pragma once

// The one place that names the platform's concrete classes. Everything else sees only the
// interfaces, so tests can pass fakes.

#include <memory>

namespace zo {

class key_state_source;
class registry_source;
class screen_profile_source;

namespace com {
class runtime;
}

// The key-state tracker of the running GUI application, installed on the application object;
// null while there is no GUI application object (key events then never arrive).
std::unique_ptr<key_state_source> make_key_state_source();

// COM automation: this system has none, so no automation server is ever found.
std::unique_ptr<com::runtime> make_com_runtime();

// The registry of installed software: this system has none, so every key is missing.
std::unique_ptr<registry_source> make_registry_source();

// The screens' ICC profiles: read from the X server on Qt's "xcb" platform; on any other
// (offscreen, wayland) or without a GUI application a source that reports none. Never null.
std::unique_ptr<screen_profile_source> make_screen_profile_source();

} // namespace zo
