#pragma once

// The live keyboard state, for code that must know whether a key is held at a moment when no
// key event arrives (the image view asks about Space on a wheel turn or a mouse move).
//
// While a GUI application object exists, a tracker on the application notes the Space key from
// Qt's key events and forgets it when the keyboard leaves the application (window or application
// deactivation), so a release that goes to another program never leaves it stuck. Without a
// GUI application there is no live state: key_state_available() is false and callers use the
// key events they note themselves.

#include <memory>

namespace zo {

class key_state_source;

// Windows virtual-key code of Space, the key the tracker follows.
inline constexpr int vk_space = 0x20;

// Whether is_key_down() answers from a live key state.
bool key_state_available();

// Whether the key with this Windows virtual-key code is held down now; false for keys that are
// not tracked and when no live state is available. GUI thread.
bool is_key_down(int virtual_key);

// Replaces the source the two queries read and returns the previous one; null means no live
// state. For tests; start-up installs the platform's own source by itself. GUI thread.
std::unique_ptr<key_state_source> set_key_state_source(std::unique_ptr<key_state_source> source);

} // namespace zo
