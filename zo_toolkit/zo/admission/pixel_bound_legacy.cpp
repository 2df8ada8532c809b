// The byte bounds of the older formats whose headers are text or chunk walks: IFF bitmaps, X
// pixmaps, Radiance pictures, and Photo CD's base image at its fixed place.

#include "zo/admission/pixel_data_bound_p.h"
#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

namespace zo::pixel_bound {

namespace {

using saturating::times;

// sscanf of `format` (blanks, which match any run of white space, "%d" and literal characters)
// over the characters `text(i)` gives, -1 at the end: the count of numbers read into `out`, as
// the decoders' own sscanf calls count them. A number beyond an int ends the scan: the decoders
// would read something else there.
template <typename text_at>
int scan_numbers(const text_at& text, const char* format, long* out)
{
    qint64 at = 0;
    int count = 0;
    const auto skip_blanks = [&text, &at] {
        while (text(at) >= 0 && std::isspace(text(at)))
            ++at;
    };
    const auto is_digit = [&text, &at] { return text(at) >= 0 && std::isdigit(text(at)); };
    for (const char* f = format; *f; ++f) {
        if (*f == ' ') {
            skip_blanks();
        } else if (f[0] == '%' && f[1] == 'd') {
            ++f;
            skip_blanks();
            bool negative = false;
            if (text(at) == '-' || text(at) == '+')
                negative = text(at++) == '-';
            if (!is_digit())
                return count;
            long value = 0;
            for (; is_digit(); ++at) {
                value = value * 10 + (text(at) - '0');
                if (value > INT_MAX)
                    return count;
            }
            out[count++] = negative ? -value : value;
        } else if (text(at) == static_cast<unsigned char>(*f)) {
            ++at;
        } else {
            return count;
        }
    }
    return count;
}

// The characters of `bytes` for scan_numbers, ending at the first NUL as C strings do.
struct text_of {
    const QByteArray& bytes;
    int operator()(qint64 i) const
    {
        return i < bytes.size() && bytes[static_cast<int>(i)] != '\0' ? static_cast<unsigned char>(bytes[static_cast<int>(i)]) : -1;
    }
};

// The first `c` at or after `from`; -1 when the file has none.
qint64 find_byte(fields& in, qint64 from, char c)
{
    for (qint64 at = from;; ++at) {
        std::uint64_t value;
        if (!in.byte(at, value))
            return -1;
        if (static_cast<char>(value) == c)
            return at;
    }
}

// The bytes of rows coded in ByteRun1 (PackBits), each row on its own: at best a run of 128
// bytes in two.
std::uint64_t byte_run_rows(std::uint64_t row_bytes, std::uint64_t rows)
{
    return times((row_bytes + 127) / 128 * 2, rows);
}

} // namespace

// IFF bitmaps: a FORM of chunks, of which BMHD gives the size, planes and coding and BODY the
// rows: interleaved bit planes (ILBM) whose rows are padded to 16 pixels, or chunky rows (PBM)
// padded to 2 bytes; plain, or ByteRun1. The chunks are walked as FreeImage's reader walks them,
// with its 32-bit lengths and the pad byte after an odd chunk. That reader allocates the image at
// every BMHD, reads the rows at the BODY, and reads on past the end of the file (where the read
// handle gives zeros) until its rows are full, or, without a BODY, until the FORM's length is
// used up, which the zeros of an ill-sized FORM never do: a walk that leaves the file or leads
// back before its BODY never ends, and is refused.
bool iff_rows_within_data(fields& in, const QString& name, const char* function)
{
    // The big-endian field at `at`, zeros past the end as the decoder reads it.
    const auto field = [&in](std::uint64_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint64_t b = 0;
            if (at + i < static_cast<std::uint64_t>(in.size))
                in.byte(static_cast<qint64>(at + i), b);
            value = value << 8 | b;
        }
        return value;
    };
    char form[4];
    if (!in.read(0, form, 4) || std::memcmp(form, "FORM", 4) != 0 || in.size < 12)
        return true;
    const std::uint64_t kind = field(8, 4);
    const bool chunky = kind == 0x50424D20u; // "PBM "
    if (!chunky && kind != 0x494C424Du)      // "ILBM"
        return true;
    std::uint32_t left = static_cast<std::uint32_t>(field(4, 4)) - 4;
    std::uint64_t at = 12;
    bool allocated = false;
    std::uint64_t width = 0, height = 0, depth = 0, needed = 0;
    const auto refuse_walk = [&] {
        return refuse(function, name,
                      QStringLiteral("its IFF chunks lead past the end of the file or back to an earlier chunk before a "
                                     "BODY chunk with the rows of a BMHD chunk"));
    };
    while (left != 0) {
        if (at + 8 > static_cast<std::uint64_t>(in.size))
            return refuse_walk();
        const std::uint64_t type = field(at, 4);
        std::uint32_t length = static_cast<std::uint32_t>(field(at + 4, 4));
        if (type == 0x424D4844u) { // "BMHD"
            width = field(at + 8, 2);
            height = field(at + 10, 2);
            std::uint64_t planes = field(at + 16, 1) + (field(at + 17, 1) & 1); // a mask is one more plane
            const std::uint64_t compression = field(at + 18, 1);
            if (planes > 8 && planes != 24)
                break; // the decoder refuses it here, after the images of earlier headers
            depth = planes > 8 ? 24 : 8;
            std::uint64_t bmhd_needed;
            if (chunky) {
                const std::uint64_t line = ((width * depth / 8) + 1) & ~std::uint64_t(1);
                bmhd_needed = compression == 1 ? byte_run_rows(line, height) : line * height;
            } else {
                const std::uint64_t line = (width + 15) / 16 * 2 * planes;
                bmhd_needed = compression != 0 ? byte_run_rows(line, height) : line * height;
            }
            // Interleaved rows of no planes hold no pixel, whatever size they claim.
            if (!chunky && planes == 0 && width != 0 && height != 0) {
                warn_short(function, name, "IFF bitmap header", width, height, 0, 1, 0);
                return false;
            }
            needed = std::max(needed, bmhd_needed);
            allocated = true;
        } else if (type == 0x434D4150u) { // "CMAP"
            if (!allocated)
                return true; // refused by the decoder
        } else if (type == 0x424F4459u) { // "BODY"
            if (!allocated)
                return true;
            return holds(in, name, function, "IFF bitmap header", width, height, depth, needed,
                         static_cast<qint64>(at + 8));
        }
        std::uint32_t end = static_cast<std::uint32_t>(at + 8 + length);
        if (length & 1)
            ++length, ++end;
        if (end <= at)
            return refuse_walk();
        at = end;
        left -= length + 8;
    }
    if (!allocated)
        return true;
    warn_short(function, name, "IFF bitmap header", width, height, depth, needed, 0);
    return false;
}

// X pixmaps: a string of the width, height, colours and characters per pixel, then a string for
// each colour that begins with its characters, and a string of width x characters-per-pixel
// characters for each row, each between quotes. FreeImage reads the values from the first string after the first "{", Qt's reader from
// the file's first string: the rows after each must be there.
// FreeImage's XPM reader copies a pixel's characters from each colour string and a row's from
// each row string without looking at the string's length, past its end where it is shorter.
// The strings it reads after the values string, from `from` on: `colours` colour strings of at
// least `pixel` characters, then `height` rows of `row` characters. Strings the file lacks are
// the reader's to refuse.
// A colour's name or value in an XPM colour string: X11's names and "#RRRRGGGGBBBB" are far
// shorter. FreeImage's reader writes a colour name it doesn't know into a message buffer of 256
// bytes on its stack, with some 25 characters of its own: a longer name overflows it.
constexpr std::uint64_t longest_colour_word = 200;

// The longest run of characters other than blanks in the bytes from `begin` to `end`.
std::uint64_t longest_word(fields& in, qint64 begin, qint64 end)
{
    std::uint64_t longest = 0, run = 0;
    for (qint64 at = begin; at < end; ++at) {
        std::uint64_t c;
        if (!in.byte(at, c))
            break;
        run = c == ' ' || c == '\t' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool xpm_strings_hold_their_pixels(fields& in, const QString& name, const char* function, qint64 from,
                                   std::uint64_t colours, std::uint64_t height, std::uint64_t pixel, std::uint64_t row)
{
    qint64 at = from;
    for (std::uint64_t s = 0; s < colours + height; ++s) {
        const qint64 open = find_byte(in, at, '"');
        const qint64 close = open < 0 ? -1 : find_byte(in, open + 1, '"');
        if (close < 0)
            return true;
        const auto length = static_cast<std::uint64_t>(close - open - 1);
        const bool colour = s < colours;
        if (colour && longest_word(in, open + 1, close) > longest_colour_word) {
            return refuse(function, name,
                          QString("its XPM colour string %1 holds a word of more than %2 characters, which the "
                                  "reader writes into a message of 256 bytes when it knows no such colour")
                              .arg(s + 1)
                              .arg(longest_colour_word));
        }
        if (length < (colour ? pixel : row)) {
            return refuse(function, name,
                          QString("its XPM %1 %2 holds %3 characters where the reader copies %4")
                              .arg(QLatin1String(colour ? "colour string" : "row"))
                              .arg(colour ? s + 1 : s - colours + 1)
                              .arg(length)
                              .arg(colour ? pixel : row));
        }
        at = close + 1;
    }
    return true;
}

bool xpm_rows_within_data(fields& in, const QString& name, const char* function)
{
    const qint64 brace = find_byte(in, 0, '{');
    const qint64 starts[2] = {find_byte(in, 0, '"'), brace < 0 ? -1 : find_byte(in, brace + 1, '"')};
    for (int i = 0; i < 2; ++i) {
        if (starts[i] < 0 || (i == 1 && starts[1] == starts[0]))
            continue;
        const qint64 end = find_byte(in, starts[i] + 1, '"');
        if (end < 0)
            continue;
        // The string's characters, read through to its quote however long its blanks run.
        const qint64 first = starts[i] + 1;
        const auto values = [&in, first, end](qint64 k) {
            std::uint64_t c;
            return first + k < end && in.byte(first + k, c) && c != 0 ? static_cast<int>(c) : -1;
        };
        long v[4];
        if (scan_numbers(values, "%d %d %d %d", v) != 4 || v[0] <= 0 || v[1] <= 0 || v[2] <= 0 || v[3] <= 0)
            continue;
        const auto width = static_cast<std::uint64_t>(v[0]), height = static_cast<std::uint64_t>(v[1]);
        const auto colours = static_cast<std::uint64_t>(v[2]), pixel = static_cast<std::uint64_t>(v[3]);
        const std::uint64_t needed = times(colours, pixel + 2) + times(times(width, pixel) + 2, height);
        if (!holds(in, name, function, "XPM values string", width, height, colours > 256 ? 24 : 8, needed, end + 1))
            return false;
        if (starts[i] == starts[1] && !xpm_strings_hold_their_pixels(in, name, function, end + 1, colours, height, pixel,
                                                                     times(width, pixel)))
            return false;
    }
    return true;
}

// Radiance pictures: "#?" and header lines up to an empty one, then the size line ("-Y height +X
// width", or "+X height +Y width" as FreeImage reads it). Each scan line is flat, 4 bytes a pixel,
// or, when 8 to 32767 pixels wide, may be a 4-byte mark and its four channels in runs of at most
// 127 bytes in two.
bool hdr_rows_within_data(fields& in, const QString& name, const char* function)
{
    // FreeImage reads lines of at most 255 characters and their line end.
    qint64 at = 0;
    const auto line = [&in, &at](QByteArray& text) {
        text.clear();
        for (int i = 0; i < 256; ++i) {
            std::uint64_t c;
            if (!in.byte(at++, c))
                return false;
            text.append(static_cast<char>(c));
            if (c == '\n')
                return true;
        }
        return false;
    };
    QByteArray text;
    if (!line(text) || !text.startsWith("#?"))
        return true;
    bool format = false;
    for (;;) {
        if (!line(text))
            return true;
        if (text[0] == '\0' || text[0] == '\n')
            break;
        format = format || text == "FORMAT=32-bit_rle_rgbe\n";
    }
    long size[2];
    if (!format || !line(text)
        || (scan_numbers(text_of {text}, "-Y %d +X %d", size) < 2 && scan_numbers(text_of {text}, "+X %d +Y %d", size) < 2)
        || size[0] < 0 || size[1] < 0)
        return true;
    const auto height = static_cast<std::uint64_t>(size[0]), width = static_cast<std::uint64_t>(size[1]);
    const std::uint64_t row = width >= 8 && width <= 0x7FFF ? 4 + 4 * ((width + 126) / 127 * 2) : 4 * width;
    return holds(in, name, function, "Radiance header", width, height, 32, row * height, at);
}

// Kodak Photo CD: FreeImage always reads the base image, 768 x 512 pixels of a luminance byte
// each and a chroma byte for every two, at a fixed offset. A file that ends before them has
// only blank rows to give.
bool pcd_rows_within_data(fields& in, const QString& name, const char* function)
{
    constexpr std::uint64_t width = 768, height = 512;
    return holds(in, name, function, "Photo CD base image", width, height, 24, width * height * 3 / 2, 0x30000);
}

} // namespace zo::pixel_bound
