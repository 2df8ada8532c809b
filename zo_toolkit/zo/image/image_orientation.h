#pragma once

// Turning an image upright from its EXIF orientation: the codes, their sizes and the band
// functions that every pixel store's correct_orientation runs on the band runner.
//
// Codes 2 to 8, with S the image before, D the image after, Ws x Hs the size of S and (x, y)
// counted from the top-left corner; every pixel of D is a whole pixel of S (alpha included):
//   2 mirror left to right     D(x, y) = S(Ws-1-x, y)        Ws x Hs
//   3 rotate by 180 degrees    D(x, y) = S(Ws-1-x, Hs-1-y)   Ws x Hs
//   4 mirror top to bottom     D(x, y) = S(x, Hs-1-y)        Ws x Hs
//   5 transpose                D(x, y) = S(y, x)             Hs x Ws
//   6 rotate 270 clockwise     D(x, y) = S(Ws-1-y, x)        Hs x Ws
//   7 transverse               D(x, y) = S(Ws-1-y, Hs-1-x)   Hs x Ws
//   8 rotate 90 clockwise      D(x, y) = S(y, Hs-1-x)        Hs x Ws
// Codes 6 and 8 are the reverse of the EXIF numbering (EXIF 6 turns by 90 degrees clockwise);
// orientation_code maps ExifTool's texts accordingly, so neither side may be renumbered alone.
// Any other code (1 included) means "leave the image as it is".

#include "zo/image/image_rows.h"

#include <QRect>
#include <QSize>
#include <QString>

namespace zo {

// The code for ExifTool's printed "Orientation" value: the first of these texts that occurs in
// it (case-sensitive substring search, in this order) wins:
//   "Rotate 180" 3, "Mirror vertical" 4, "Mirror horizontal and rotate 270 CW" 5,
//   "Rotate 270 CW" 6, "Mirror horizontal and rotate 90 CW" 7, "Rotate 90 CW" 8,
//   "Mirror horizontal" 2 (last: it begins the texts of 5 and 7).
// 1 for any other text, the normal orientation's and an empty one included.
int orientation_code(const QString& exif_orientation);

// True for the codes that change anything (2 to 8).
bool is_orientation_change(int code);

// The size of D for a source of `source` pixels: swapped for codes 5 to 8.
QSize oriented_size(int code, QSize source);

// The rectangle that the band runner cuts into row bands: the whole of S for codes 2 to 4 (the
// bands walk source rows and write their mirrored rows), the whole of D for codes 5 to 8 (the
// bands walk target rows and read the source). Empty for any other code.
QRect orientation_band_area(int code, const image_rows& source, const image_rows& target);

// Writes the pixels of D that `band` (part of orientation_band_area) stands for. source and
// target have the same bytes per pixel (any size from 1 byte up) and the sizes above. Distinct
// bands write distinct rows of target, so bands run in parallel without locks. Any thread.
void orient_band(int code, const image_rows& source, const image_rows& target, const QRect& band);

} // namespace zo
