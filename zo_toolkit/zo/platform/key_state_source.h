#pragma once

namespace zo {

// Where the live key state comes from: the platform's tracker at run time, a fake in tests.
class key_state_source {
public:
    virtual ~key_state_source() = default;

    // Whether the key with this Windows virtual-key code is held down now. Called on the GUI
    // thread; false for keys the source does not track.
    virtual bool is_down(int virtual_key) const = 0;
};

} // namespace zo
