#pragma once

#include <functional>

namespace zo {

// Runs `work` and returns once it has finished. Called on the application object's thread (the
// GUI thread), `work` runs on a thread started for the call, and meanwhile the calling thread
// handles its events other than user input, as the ExifTool wait does (zo::exif_response::wait):
// paint events, timers, posted events, sockets and drops go on; clicks and keys are delivered
// afterwards. On any other thread, or without an application object, `work` runs on the calling
// thread.
//
// So `work` must touch nothing the calling thread's event handlers may use meanwhile, and must
// never wait for the calling thread; and the caller must keep those handlers from starting work
// of its kind inside the wait (a second load, a save): they wait their turn. An exception `work`
// throws is rethrown on the calling thread.
void run_off_thread(const std::function<void()>& work);

} // namespace zo
