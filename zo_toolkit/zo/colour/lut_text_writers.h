#pragma once

// Writers of a lookup table in the text formats of other colour tools: .cube (17 or 32 points per
// axis, four decimals), .3dl (17 points, 10-bit integers) and .mga (32 points, 16-bit integers).
// They read the table only through its samplers, so any edge works; 17-point grids are sampled
// with sample_at_17 at 0..16, 32-point grids with sample_at_8bit at the 8-bit inputs
// x(i) = min(255, roundf(i × 8.225806f)), i = 0..31 (0, 8, 16, 25, …, 247, 255).
//
// Common to all:
// - A sampled component v is clamped to 0..1 before it is scaled, so a component just above 1
//   stays white and one just below 0 stays black.
// - Header texts are written as UTF-8, line ends are LF, numbers never depend on the locale.
// - The file writers replace the file only with a complete one (temporary file + rename). A failed
//   open, write, flush or commit is logged as a warning and gives false.
// - The title from a path is the text after its last "/" and before its last "."; when that dot
//   is not after the last "/", the title runs to the end.
//
// Every writer requires a table that holds edge_length³ entries, edge_length ≥ 2 (a failed
// toolkit assertion otherwise).

#include <QString>

#include <string>

class QTextStream;

namespace zo {

class lut_rgba;

// Writes a .cube file of `edge` points per axis (red fastest). program: the application name
// (UTF-8, may be empty); author may be empty. The TITLE is the title from the path.
// Throws std::logic_error("Cube length must be 17 or 32") for any other edge, before any file
// is touched.
[[nodiscard]] bool save_as_cube(const lut_rgba& table, const QString& path, unsigned edge,
                                const std::string& program, const QString& author);

// Writes a .mga file of 32 points per axis (blue fastest, 16-bit values). program and title are
// UTF-8. An empty title is first replaced by the file's complete base name, and the caller's
// string receives it.
[[nodiscard]] bool save_as_mga(const lut_rgba& table, const QString& path, const std::string& program,
                               const QString& author, std::string& title);

// Writes the .3dl text of 17 points per axis (blue fastest, values 0..1023) to a stream that the
// caller opened and owns: nothing is flushed or closed here, and the stream's codec encodes it.
void write_3dl(const lut_rgba& table, QTextStream& stream, const QString& title, const QString& program,
               const QString& author);

// write_3dl into a file, with the title from the path, through the same checked file writing as
// the other writers.
[[nodiscard]] bool save_as_3dl(const lut_rgba& table, const QString& path, const QString& program,
                               const QString& author);

} // namespace zo
