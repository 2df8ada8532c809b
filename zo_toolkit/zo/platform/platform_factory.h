#pragma once

// The one place that names the platform's concrete classes. Everything else sees only the
// interfaces, so tests can pass fakes.

#include <memory>

namespace zo {

class key_state_source;

// The key-state tracker of the running GUI application, installed on the application object;
// null while there is no GUI application object (key events then never arrive).
std::unique_ptr<key_state_source> make_key_state_source();

} // namespace zo
