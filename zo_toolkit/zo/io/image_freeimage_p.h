#pragma once

// Helpers that the FreeImage store's source files share.

#include "zo/io/cms_handles.h"

#include <QByteArray>

struct FIBITMAP;
struct FIICCPROFILE;

namespace zo {

// The profile written to memory by Little CMS; empty, with a warning, when it can't be written.
QByteArray profile_bytes(cms_profile profile);

// The profile opened by Little CMS from bytes; null when they are no profile.
cms_profile open_profile(const QByteArray& bytes);

// The record is there and holds bytes.
bool has_profile_bytes(const FIICCPROFILE* record);

// A FreeImage bitmap of type (a FREE_IMAGE_TYPE) with every pixel 0. A 32-bit FIT_BITMAP gets the
// masks red 0xFF0000, green 0xFF00, blue 0xFF (bytes B, G, R, A, as zo::pixel_argb); an 8-bit one
// FreeImage's grey palette. Null, with a warning, when it can't be allocated.
FIBITMAP* allocate_bitmap(int type, int width, int height, int bits_per_pixel);

// The conversion of bitmap with bitmap's profile bytes attached; null when it fails.
FIBITMAP* converted_with_profile(FIBITMAP* bitmap, FIBITMAP* (*convert)(FIBITMAP*));

// FreeImage_GetColorType(bitmap) == FIC_CMYK, without the pixel scan: FreeImage answers CMYK only
// for a 32-bit standard bitmap, an RGBA16 or an RGBAF one whose profile record carries the CMYK
// flag, and reads every pixel's alpha through a call per pixel just to tell RGB from RGB with
// alpha.
bool is_cmyk_bitmap(FIBITMAP* bitmap);

} // namespace zo
