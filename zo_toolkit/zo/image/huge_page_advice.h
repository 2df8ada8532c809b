#pragma once

#include "zo/image/image_rows.h"

namespace zo {

// Asks the system to back the rows' memory with huge pages (Linux transparent huge pages, which
// this system grants on request): a new image of tens of megabytes then costs a few dozen page
// faults and TLB entries instead of tens of thousands, which on a 24-megapixel result is more
// than the pixel work itself. Only memory not touched yet gains; only whole 2 MiB pages inside
// the rows are advised. A hint: contents and failures are unaffected, and elsewhere it does nothing.
void advise_huge_pages(const image_rows& rows);

} // namespace zo
