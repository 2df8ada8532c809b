#pragma once

// The lookup table as an ICC version 4.2 input profile, built with Little CMS: class 'scnr',
// RGB device values to the XYZ connection space, perceptual intent, manufacturer 'ZoOr'. Its A2B0
// is identity curves, a CLUT of the table's own edge and identity curves again. The table's
// colours are taken as sRGB: every CLUT node holds the XYZ encoding of the table's colour there.

#include <QString>

#include <cstdint>

namespace zo {

class lut_rgba;

// Writes the profile to path, replacing the file only with a complete one (temporary file +
// rename). The description is the table's title, or the path's complete base name when the
// title is empty. Every failed Little CMS call and every failed open, write, flush or commit is
// logged as a warning and gives false. Requires edge_length ≥ 2 and edge_length³ entries.
[[nodiscard]] bool save_as_icc(const lut_rgba& table, const QString& path);

// Stores text in the profile as a multi-localised text tag with the one entry "en", "US". The
// text goes to the library as UTF-8 bytes through its ASCII setter, so only ASCII comes out
// unchanged. profile is a cmsHPROFILE, signature a cmsTagSignature.
[[nodiscard]] bool write_mlu_tag(void* profile, std::uint32_t signature, const QString& text);

} // namespace zo
