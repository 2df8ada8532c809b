#pragma once

// The ICC device link that carries a lookup table into Photoshop's colour lookup layer together
// with the table's .3dl text. Version 4.0, class 'link', RGB to RGB, CMM and creator 'ADBE',
// perceptual, D50, created 2020-03-10 11:03:06, with an MD5 profile ID. Tags in this order:
//   'desc' mluc, one record de/DE: the table's name (the job puts the title and ".3dl")
//   'cprt' mluc, one record en/US: a notice (the job puts the title)
//   'pseq' two profile descriptions, every field 0, empty mluc manufacturer and model texts
//   'A2B0' mAB, 3 in / 3 out: B curves and M curves identity, identity matrix with zero offsets,
//          a 17-point 16-bit CLUT (here the identity, the job overwrites it), and A curves of
//          17 entries round(v × 65535 / 1023) for the .3dl mesh inputs v = 0, 64, …, 960, 1023
//          (0, 4100, 8200, …, 61499, 65535).

#include <cstdint>
#include <vector>

namespace zo {

// The template's bytes, built once.
const std::vector<std::uint8_t>& photoshop_lut_profile_template();

} // namespace zo
