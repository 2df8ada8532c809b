#pragma once

// The toolkit's own lookup-table file ("zolut"): one JSON object with the members name, uuid,
// title, program_name, author_name, edge_length and either "values" (one array of the four
// components R, G, B, A per entry, in the table's index order, each written with "%f") or, for
// a table of edge 256 with its full 8-bit copy, "values_full" (the copy as a 4096 × 4096 PNG of
// 32-bit ARGB pixels, base64 with padding). Texts are UTF-8.

#include <QString>

namespace zo {

class lut_rgba;

// Writes the table; name, program_name and author_name go in as they are, uuid is a new random
// braced lower-case UUID. The file is replaced only by a complete one; a failed open, write,
// flush or commit gives false with a warning. Prints the timing log "save_as_zolut".
[[nodiscard]] bool save_as_zolut(const lut_rgba& table, const QString& path, const QString& name,
                                 const QString& program_name, const QString& author_name);

// Reads a file into the table. title: a non-string clears it; edge_length: a non-integer counts
// as 1, and 0 or 1 leave the table with edge 0 and its entries untouched. Otherwise the table
// changes only when the file holds it whole: edge 2..256 and exactly edge³ entries of four
// components (entries of another size are skipped, components without a decimal point count as
// 0); for edge 256 a valid 4096 × 4096 PNG in "values_full" becomes a new full copy, and without
// one the 256³ entries of "values" are read as for any edge (the writer's form of a table without
// its copy). Anything else leaves the table unchanged, with a warning. A failed allocation of the full copy throws
// std::bad_alloc.
void load_zolut(lut_rgba& table, const QString& path);

} // namespace zo
