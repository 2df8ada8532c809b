#pragma once

#include "zo/core/thread.h"

namespace zo {

// A zo::thread whose destruction waits for its function to end by itself: stop is not set
// before the join. The pool's workers are of this type. Destroy it through its own type (the
// base destructor is not virtual).
class thread_wait : public thread {
public:
    explicit thread_wait(std::function<void(zo::thread&)> function);
    virtual ~thread_wait();
};

} // namespace zo
