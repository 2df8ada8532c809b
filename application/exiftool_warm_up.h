#pragma once

// ExifTool loads the modules that write tags on its first write, about a fifth of a second that
// would otherwise fall on the first image saved. This write of the orientation tag, the one every
// saved image gets, into a small JPEG of the program's own (in a temporary folder, removed
// afterwards) pays it ahead, on a thread of the global pool.
//
// Starts the bridge first, unless it runs already, and returns without waiting for the write.
// Call it before anything else starts the bridge: its quit hook must come before the bridge's
// own stop. Once the program quits the warm-up writes nothing, and a quit while its write is
// under way waits for that write, so the warm-up never starts ExifTool anew after the bridge
// stopped. GUI thread.
void warm_up_exiftool_writing();
