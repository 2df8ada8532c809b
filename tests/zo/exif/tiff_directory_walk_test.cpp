// The directory walk that keeps files ExifTool would never finish from reaching it: each layout
// as ExifTool 12.57 reads it (looping, reading past the time-out, or done in time).

#include "zo/exif/tiff_directory_walk.h"

#include "exif_test_support.h"
#include "support/image_load_fixtures.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

// An entry whose value is a number, or the offsets of the named directories.
struct entry {
    quint16 tag;
    quint16 type;
    quint32 number;
    std::vector<std::string> to;
};

struct directory {
    std::string name;
    std::vector<entry> entries;
    std::string next;   // empty: none
};

constexpr quint16 type_short = 3;
constexpr quint16 type_long = 4;
constexpr quint16 type_ifd = 13;

entry points(quint16 tag, std::vector<std::string> to, quint16 type = type_long)
{
    return {tag, type, 0, std::move(to)};
}

const std::vector<entry> image = {
    {256, type_long, 4, {}}, {257, type_long, 4, {}}, {258, type_short, 8, {}}, {259, type_short, 1, {}},
    {262, type_short, 1, {}},
};

std::vector<entry> image_and(std::vector<entry> more)
{
    std::vector<entry> all = image;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// The directories one after the other behind the header, then the offset lists of entries that
// point to more than fit in their value field.
QByteArray lay_out(const std::vector<directory>& directories, bool little = true, const char* magic = nullptr)
{
    std::map<std::string, quint32> at;
    quint32 end = 8;
    for (const directory& d : directories) {
        at[d.name] = end;
        end += 2 + 12 * static_cast<quint32>(d.entries.size()) + 4;
    }
    QByteArray out;
    QByteArray lists;
    const auto put = [little](QByteArray& to, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to.append(static_cast<char>(value >> (8 * (little ? i : bytes - 1 - i))));
    };
    out.append(little ? "II" : "MM");
    if (magic)
        out.append(magic, 2);
    else
        put(out, 42, 2);
    put(out, 8, 4);
    for (const directory& d : directories) {
        put(out, d.entries.size(), 2);
        for (const entry& e : d.entries) {
            put(out, e.tag, 2);
            put(out, e.type, 2);
            const int size = e.type == type_short ? 2 : 4;
            if (e.to.empty()) {
                put(out, 1, 4);
                put(out, e.number, size);
                put(out, 0, 4 - size);
                continue;
            }
            put(out, e.to.size(), 4);
            if (e.to.size() * size <= 4) {
                for (const std::string& name : e.to)
                    put(out, at.at(name), size);
                put(out, 0, 4 - static_cast<int>(e.to.size()) * size);
            } else {
                put(out, end + static_cast<quint32>(lists.size()), 4);
                for (const std::string& name : e.to)
                    put(lists, at.at(name), size);
            }
        }
        put(out, d.next.empty() ? 0 : at.at(d.next), 4);
    }
    return out + lists;
}

// The bytes of a literal without its terminating NUL: the length follows the literal.
template <std::size_t n>
QByteArray bytes_of(const char (&literal)[n])
{
    return QByteArray(literal, static_cast<int>(n - 1));
}

// The bridge's time-out unless a test sets it.
constexpr int bridge_time_out_ms = 60000;

QString trap_of(QByteArray bytes, int time_out_ms = bridge_time_out_ms)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return zo::tiff_directory_trap(buffer, time_out_ms);
}

// Directories d0 .. d(levels - 1), each pointing twice at the next through its SubIFDs.
std::vector<directory> fanning_out(int levels)
{
    std::vector<directory> dirs;
    for (int k = 0; k < levels; ++k) {
        const std::string next = "d" + std::to_string(k + 1);
        dirs.push_back({"d" + std::to_string(k), {{270, 2, 0x616161, {}}}, ""});
        if (k + 1 < levels)
            dirs.back().entries.push_back(points(0x014A, {next, next}));
    }
    return dirs;
}

// `pages` pages of one entry, the last of which leads round an EXIF-Interop loop.
std::vector<directory> loop_after(int pages)
{
    std::vector<directory> dirs;
    for (int i = 0; i < pages; ++i)
        dirs.push_back({"p" + std::to_string(i), {{270, 2, 0x616161, {}}}, "p" + std::to_string(i + 1)});
    dirs.push_back({"p" + std::to_string(pages), {points(0x8769, {"exif"})}, ""});
    dirs.push_back({"exif", {points(0xA005, {"p" + std::to_string(pages)})}, ""});
    return dirs;
}

const QString loops = QStringLiteral("its directories point back at each other");

TEST(tiff_directory_walk, loops_that_exiftool_follows_for_ever_are_found)
{
    struct row {
        const char* name;
        QByteArray file;
    };
    const std::vector<directory> interop_to_ifd0 = {{"ifd0", image_and({points(0x8769, {"exif"})}), ""},
                                                    {"exif", {points(0xA005, {"ifd0"})}, ""}};
    const row rows[] = {
        {"Interop back to IFD0", lay_out(interop_to_ifd0)},
        {"big-endian", lay_out(interop_to_ifd0, false)},
        {"Olympus raw magic", lay_out(interop_to_ifd0, true, "RO")},
        {"Panasonic raw magic", lay_out(interop_to_ifd0, true, "U\0")},
        {"SubIFD back to IFD0",
         lay_out({{"ifd0", image_and({points(0x014A, {"sub"})}), ""}, {"sub", image_and({points(0x014A, {"ifd0"})}), ""}})},
        {"second of two SubIFDs back to IFD0",
         lay_out({{"ifd0", image_and({points(0x014A, {"a", "b"})}), ""}, {"a", image, ""},
                  {"b", image_and({points(0x8769, {"ifd0"}, type_ifd)}), ""}})},
        {"pointer of SHORT type",
         lay_out({{"ifd0", image_and({points(0x8769, {"exif"}, type_short)}), ""},
                  {"exif", {points(0xA005, {"ifd0"}, type_short)}, ""}})},
        {"global parameters back to IFD0",
         lay_out({{"ifd0", image_and({points(0x0190, {"g"})}), ""}, {"g", {points(0x0190, {"ifd0"})}, ""}})},
        {"loop on the second page",
         lay_out({{"ifd0", image, "ifd1"}, {"ifd1", image_and({points(0x8769, {"exif"})}), ""},
                  {"exif", {points(0xA005, {"iop"})}, ""}, {"iop", {points(0x8769, {"exif"})}, ""}})},
        {"loop after many pages", lay_out(loop_after(zo::tiff_walk_most_directories - 10))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(trap_of(r.file), loops);
    }
}

// ExifTool reads a directory again each time one points at it; what it would read is weighed
// against the time-out. Pages that share an EXIF directory take it seconds (2000 of them: 4 s),
// pointers that fan out to the same directories multiply past any time-out.
TEST(tiff_directory_walk, what_exiftool_would_read_is_weighed_against_the_time_out)
{
    struct row {
        const char* name;
        QByteArray file;
        int time_out_ms;
        bool refused;
    };
    const QByteArray pages_2000 = zo_test::tiff_pages_sharing_exif(2000);
    const QByteArray most_pages = zo_test::tiff_pages_sharing_exif(zo::tiff_walk_most_directories - 1);
    const row rows[] = {
        {"2000 pages sharing an EXIF directory", pages_2000, bridge_time_out_ms, false},
        {"2000 pages against a time-out of 1 s", pages_2000, 1000, true},
        {"as many pages as the walk reads, sharing one", most_pages, bridge_time_out_ms, false},
        {"as many pages against a time-out of 10 s", most_pages, 10000, true},
        {"pointers fanning out as deep as a DNG's", lay_out(fanning_out(8)), bridge_time_out_ms, false},
        {"pointers fanning out 16 deep (ExifTool: 6 to 8 s)", lay_out(fanning_out(16)), bridge_time_out_ms, false},
        {"pointers fanning out 24 deep", lay_out(fanning_out(24)), bridge_time_out_ms, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString trap = trap_of(r.file, r.time_out_ms);
        EXPECT_EQ(!trap.isEmpty(), r.refused) << trap.toStdString();
        EXPECT_NE(trap, loops);
    }
    // The log says what ExifTool would read, how long that would take it, and the time-out.
    EXPECT_EQ(trap_of(lay_out(fanning_out(24))),
              QStringLiteral("ExifTool would read 25165822 directory entries in 16777215 directories, some 2139 s, "
                             "beyond half its 60 s time-out"));
    EXPECT_EQ(trap_of(pages_2000, 1000),
              QStringLiteral("ExifTool would read 100000 directory entries in 4000 directories, some 4.7 s, beyond "
                             "half its 1 s time-out"));
    // Counts too great to tell.
    EXPECT_EQ(trap_of(lay_out(fanning_out(64))),
              QStringLiteral("ExifTool would read countless directory entries, beyond its 60 s time-out"));
}

// Layouts that ExifTool reads within a second, odd ones among them, and files that are no
// classic TIFF: their tags are read.
TEST(tiff_directory_walk, files_exiftool_reads_at_once_pass)
{
    struct row {
        const char* name;
        QByteArray file;
    };
    std::vector<directory> two_loops_beyond_the_bounds = loop_after(zo::tiff_walk_most_directories + 1);
    const row rows[] = {
        {"one page", lay_out({{"ifd0", image, ""}})},
        {"DNG-like",
         lay_out({{"ifd0", image_and({points(0x014A, {"raw", "preview"}), points(0x8769, {"exif"}), points(0x8825, {"gps"})}), ""},
                  {"raw", image, ""}, {"preview", image, ""}, {"exif", {points(0xA005, {"iop"})}, ""},
                  {"iop", {{1, 2, 0x383952, {}}}, ""}, {"gps", {{0, 1, 2, {}}}, ""}})},
        {"EXIF directory pointing at itself (ExifTool stops it)",
         lay_out({{"ifd0", image_and({points(0x8769, {"exif"})}), ""}, {"exif", {points(0x8769, {"exif"})}, ""}})},
        {"SubIFD pointing at its own directory",
         lay_out({{"ifd0", image_and({points(0x014A, {"ifd0"})}), ""}})},
        {"GPS back to IFD0 (a table that points nowhere)",
         lay_out({{"ifd0", image_and({points(0x8825, {"ifd0"})}), ""}})},
        {"two pages sharing an EXIF directory",
         lay_out({{"ifd0", image_and({points(0x8769, {"exif"})}), "ifd1"}, {"ifd1", image_and({points(0x8769, {"exif"})}), ""},
                  {"exif", {{0x9000, 7, 0x31323230, {}}}, ""}})},
        {"page chain back to IFD0 (ExifTool ends the chain)",
         lay_out({{"ifd0", image, "ifd1"}, {"ifd1", image, "ifd0"}})},
        {"EXIF directory's next pointer back to IFD0",
         lay_out({{"ifd0", image_and({points(0x8769, {"exif"})}), ""}, {"exif", {{0x9000, 7, 0x31323230, {}}}, "ifd0"}})},
        {"second page's EXIF pointer at the first page",
         lay_out({{"ifd0", image, "ifd1"}, {"ifd1", image_and({points(0x8769, {"ifd0"})}), ""}})},
        {"loop beyond the walk's bounds (left to ExifTool's memory cap)", lay_out(two_loops_beyond_the_bounds)},
        {"BigTIFF magic", lay_out({{"ifd0", image_and({points(0x014A, {"ifd0"})}), ""}}, true, "+\0")},
        {"JPEG", bytes_of("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01")},
        {"empty", QByteArray()},
        {"header only", bytes_of("II*\0")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(trap_of(r.file), QString());
    }
}

// Files cut anywhere, and counts that run past the end: nothing is read outside the file, and a
// directory whose entries do not all fit is dropped, as ExifTool drops it; a missing next pointer
// it lets pass.
TEST(tiff_directory_walk, cut_files_are_walked_as_exiftool_reads_them)
{
    const QByteArray whole = lay_out({{"ifd0", image_and({points(0x8769, {"exif"})}), ""}, {"exif", {points(0xA005, {"ifd0"})}, ""}});
    const int next_pointer = whole.size() - 4;   // the last directory's
    for (int size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(trap_of(whole.left(size)), size >= next_pointer ? loops : QString());
    }
    QByteArray huge_count = whole;
    huge_count[8] = '\xFF';
    huge_count[9] = '\xFF';
    EXPECT_EQ(trap_of(huge_count), QString());
}

} // namespace
