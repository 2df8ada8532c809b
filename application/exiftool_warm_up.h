#pragma once

// ExifTool loads the modules that write tags on its first write, about a fifth of a second that
// would otherwise fall on the first image saved. This write of the orientation tag, the one every
// saved image gets, into a small JPEG of the program's own (in a temporary folder, removed
// afterwards) pays it ahead, on a thread of the global pool. Returns at once; the bridge starts
// with the write if it has not started yet. The write fails quietly when the bridge is stopped.
void warm_up_exiftool_writing();
