#pragma once

// The one place that names the platform's concrete classes. Everything else sees only the
// interfaces, so tests can pass fakes.

#include <memory>

namespace zo {

class key_state_source;
class screen_profile_source;

// The key-state tracker of the running GUI application, installed on the application object;
// null while there is no GUI application object (key events then never arrive).
std::unique_ptr<key_state_source> make_key_state_source();

// The screens' ICC profiles: read from the X server on Qt's "xcb" platform; on any other
// (offscreen, wayland) or without a GUI application a source that reports none. Never null.
std::unique_ptr<screen_profile_source> make_screen_profile_source();

} // namespace zo
