/*
 * Tests the removal of small 4-connected groups of edge pixels, first on bare masks and then on
 * whole images. For a search of the whole mask, remove_stains returns a map with 0 for removed
 * pixels and 127 for the rest; apply_stain_remover takes an image, treats pixels with any colour
 * as edges and blackens the removed ones. The expected groups come from the breadth-first search
 * in group_sizes, from fixtures drawn as text, or from ImageMagick. Random masks use fixed seeds,
 * so a failure repeats, but each draw moves the generator on and a new case alters the masks after
 * it.
 */
#include "zo/filters/stain_remover.h"
#include "zo/filters/stain_remover_p.h"

#include "filter_test_images.h"
#include "support/image_assertion_text.h"
#include "support/image_band_count.h"
#include "support/image_load_fixtures.h"
#include "support/stream_capture.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace filters_test;
using mask_image = zo::image_unified<s1>;

// A mask written as rows of text: '#' an edge pixel (255), '.' background (0).
mask_image mask_from_text(const std::vector<std::string>& rows)
{
    // The first row sets the width, so no other row may be shorter. Without rows the width is 0
    // and rows[0] is not touched.
    const int height = static_cast<int>(rows.size());
    const int width = height ? static_cast<int>(rows[0].size()) : 0;
    return make_image<s1>(width, height, [&](int x, int y) { return rows[y][x] == '#' ? 255u : 0u; });
}

// The 4-connected groups of non-zero mask bytes, found breadth first: per pixel the size of its
// group, 0 for background pixels.
std::vector<int> group_sizes(const mask_image& mask)
{
    const int w = mask.width;
    const int h = mask.height;
    // A label of -1 means not visited; other labels are indices into sizes, in the order in which
    // groups are met. Pixels are addressed as y * w + x, which needs mask rows without padding.
    std::vector<int> label(static_cast<std::size_t>(w) * h, -1);
    std::vector<int> sizes;
    for (int start = 0; start < w * h; ++start) {
        if (mask.data[start] == 0 || label[start] >= 0)
            continue;
        const int id = static_cast<int>(sizes.size());
        sizes.push_back(0);
        std::deque<int> queue{start};
        // A pixel gets its label when it enters the queue, not when it leaves it. Otherwise two
        // neighbours could both queue it and it would be counted twice.
        label[start] = id;
        while (!queue.empty()) {
            const int i = queue.front();
            queue.pop_front();
            ++sizes[id];
            const int x = i % w;
            const int y = i / w;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                // Bounds are tested on x and y before the index is formed. With w = 21, pixel 20
                // ends row 0 and pixel 21 starts row 1; as bare indices they would look like
                // neighbours.
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h)
                    continue;
                const int j = n[1] * w + n[0];
                if (mask.data[j] != 0 && label[j] < 0) {
                    label[j] = id;
                    queue.push_back(j);
                }
            }
        }
    }
    std::vector<int> size_of_pixel(label.size(), 0);
    for (std::size_t i = 0; i < label.size(); ++i)
        size_of_pixel[i] = label[i] >= 0 ? sizes[label[i]] : 0;
    return size_of_pixel;
}

// A random mask: scattered pixels, short runs and, with lines, long horizontal and vertical
// strokes that join groups across rows and band borders.
mask_image random_mask(std::mt19937& random, int width, int height, int density_percent, bool lines)
{
    auto mask = make_image<s1>(width, height, [&](int, int) {
        return static_cast<int>(random() % 100) < density_percent ? 255u : 0u;
    });
    if (lines) {
        // Each stroke is an L: up to 20 pixels to the right and up to 20 down from one corner, cut
        // at the image border. From x0 = 10 in a row of 15 only 5 pixels are set. Width and height
        // must be at least 1, as the remainders divide by them.
        for (int stroke = 0; stroke < 3; ++stroke) {
            const int x0 = static_cast<int>(random() % width);
            const int y0 = static_cast<int>(random() % height);
            for (int x = x0; x < width && x < x0 + 20; ++x)
                mask.data[y0 * width + x] = 255;
            for (int y = y0; y < height && y < y0 + 20; ++y)
                mask.data[y * width + x0] = 255;
        }
    }
    return mask;
}

TEST(remove_stains, removes_exactly_the_groups_below_the_minimum_size)
{
    // Against a breadth-first labelling: widths around the vector width, groups in the last
    // columns of rows and across band borders, the two searches on two threads or one. Near half
    // density the groups wind through many short runs, where a fill that misses a run counts one
    // group as several; a minimum of exactly a group's size then removes the pieces of a group
    // that must stay.
    std::mt19937 random(2026);
    for (const int width : {1, 15, 16, 17, 33, 97, 300}) {
        for (const int height : {1, 2, 17, 40, 120}) {
            for (const int density : {2, 10, 35, 50, 60}) {
                const mask_image mask = random_mask(random, width, height, density, density <= 10);
                const std::vector<int> sizes = group_sizes(mask);
                const int largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
                // The size is taken at a random pixel, so it is 0 when background is hit and
                // otherwise the exact size of a present group, the boundary at which that group
                // must stay. With the largest size as minimum, smaller groups go and the largest
                // stay.
                const int some = sizes.empty() ? 0 : sizes[random() % sizes.size()];
                for (const int min_size : {0, 1, 2, 5, 50, largest, some}) {
                    for (const int bands : {1, 3, 8}) {
                        zo_test::band_count_option count(bands);
                        for (const int parallel : {1, 0}) {
                            SCOPED_TRACE(testing::Message() << width << " x " << height << ", density " << density
                                                            << ", min size " << min_size << ", " << bands
                                                            << " bands, parallel " << parallel);
                            const mask_image result =
                                zo::filters_detail::remove_stains(mask, QRect(), min_size, parallel, false);
                            ASSERT_EQ(result.width, width);
                            ASSERT_EQ(result.height, height);
                            for (int i = 0; i < width * height; ++i) {
                                // The comparison is strict: a group of 5 stays at minimum 5 and
                                // goes at 6. Kept pixels and background share the value 127, so
                                // the result alone doesn't tell them apart.
                                const bool speck = mask.data[i] != 0 && sizes[i] < min_size;
                                ASSERT_EQ(result.data[i], speck ? 0 : 127) << "pixel " << i % width << ", " << i / width;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(remove_stains, fills_from_a_narrow_seed_area_follow_their_groups_across_the_image)
{
    // Fills start only in the seed area but label the whole group. Inside the area the result is
    // the foreground search; outside, pixels of groups that reach into the area are 0 when
    // removed (2 where the background search never came) and 127 or 129 when kept.
    std::mt19937 random(17);
    for (const int width : {17, 33, 40}) {
        for (const QRect area : {QRect(0, 0, 1, 1), QRect(0, 0, 5, 7), QRect(3, 2, 13, 30), QRect(0, 0, 16, 40)}) {
            for (int round = 0; round < 4; ++round) {
                const mask_image mask = random_mask(random, width, 40, 30 + 10 * round, round == 0);
                const std::vector<int> sizes = group_sizes(mask);
                // Seeds run from the origin to the area's far corner, whatever its left and top
                // are. QRect::right() is x + width - 1, so QRect(3, 2, 13, 30) has right 15 and
                // bottom 31 and gives a seed area of 16 x 32.
                const QRect seeds(0, 0, area.right() + 1, area.bottom() + 1);
                // The pixels of the groups that have a pixel in the seed area, flooded from there.
                std::vector<char> reached(mask.count, 0);
                {
                    std::deque<int> queue;
                    // All edge pixels of the seed area start one common flood, since only
                    // membership matters here and not which group a pixel belongs to.
                    for (int y = 0; y <= seeds.bottom(); ++y)
                        for (int x = 0; x <= seeds.right(); ++x)
                            if (mask.data[y * width + x] != 0 && !reached[y * width + x]) {
                                reached[y * width + x] = 1;
                                queue.push_back(y * width + x);
                            }
                    while (!queue.empty()) {
                        const int i = queue.front();
                        queue.pop_front();
                        const int x = i % width;
                        const int y = i / width;
                        // A missing neighbour is written as -1 and dropped by the test of j below.
                        // The conditions on x stop the flood from running over into the next or
                        // previous row. The 40 is the fixed height of these masks.
                        for (const int j : {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1, y > 0 ? i - width : -1,
                                            y + 1 < 40 ? i + width : -1}) {
                            if (j >= 0 && mask.data[j] != 0 && !reached[j]) {
                                reached[j] = 1;
                                queue.push_back(j);
                            }
                        }
                    }
                }
                for (const int min_size : {2, 5, 50}) {
                    for (const int parallel : {1, 0}) {
                        SCOPED_TRACE(testing::Message() << "width " << width << ", seed area " << area.right() + 1
                                                        << " x " << area.bottom() + 1 << ", round " << round
                                                        << ", min size " << min_size << ", parallel " << parallel);
                        const mask_image result = zo::filters_detail::remove_stains(mask, area, min_size, parallel, false);
                        for (int y = 0; y < 40; ++y) {
                            for (int x = 0; x < width; ++x) {
                                const int i = y * width + x;
                                const bool speck = mask.data[i] != 0 && sizes[i] < min_size;
                                // Three cases: inside the seed area the values must be final;
                                // outside it a reached pixel may hold an intermediate value, so
                                // only the side of the range is tested; edge pixels of groups that
                                // don't touch the area are not checked at all.
                                if (seeds.contains(x, y)) {
                                    ASSERT_EQ(result.data[i], speck ? 0 : 127) << x << ", " << y;
                                } else if (reached[i]) {
                                    if (speck)
                                        ASSERT_LE(result.data[i], 2) << x << ", " << y;
                                    else
                                        ASSERT_GE(result.data[i], 127) << x << ", " << y;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(remove_stains, small_fixtures)
{
    struct row {
        const char* name;
        std::vector<std::string> mask;
        int min_size;
        std::vector<std::string> want;   // '0' removed, '-' result 127
    };
    // The ring has 8 pixels, so minimum 8 keeps it and 9 removes it. The short comb has four teeth
    // of 2 above a row of 7, 15 in all. In the long comb a tooth that was not joined to the run
    // above would be a group of 1 and vanish at minimum 2. In the 21-wide masks the last pixel of
    // one row lies directly before the first of the next by index, yet they must not join.
    const row rows[] = {
        {"a single pixel with size 2", {"...", ".#.", "..."}, 2, {"---", "-0-", "---"}},
        {"a group of exactly the minimum size stays", {"##.", ".#.", "..."}, 3, {"---", "---", "---"}},
        {"size 1 removes nothing", {"#.#", ".#.", "#.#"}, 1, {"---", "---", "---"}},
        {"size 0 removes nothing", {"#.#", ".#.", "#.#"}, 0, {"---", "---", "---"}},
        {"diagonal neighbours are two groups", {"#..", ".#.", "..."}, 2, {"0--", "-0-", "---"}},
        {"a ring keeps its hole", {"###", "#.#", "###"}, 8, {"---", "---", "---"}},
        {"a ring below the minimum is removed, its hole stays", {"###", "#.#", "###"}, 9, {"000", "0-0", "000"}},
        {"only background", {"....", "...."}, 50, {"----", "----"}},
        {"the last column and the next row's first are not neighbours",
         {"....................#", "#....................", "....................."}, 2,
         {"--------------------0", "0--------------------", "---------------------"}},
        {"a group in the last columns of rows",
         {"...................##", "...................##", "....................."}, 5,
         {"-------------------00", "-------------------00", "---------------------"}},
        {"a comb whose teeth are reached from below",
         {"#.#.#.#", "#.#.#.#", "#######"}, 16, {"0-0-0-0", "0-0-0-0", "0000000"}},
        {"a long comb: the teeth under a run filled 16 at a time join it",
         {std::string(48, '#'), [] { std::string t; for (int i = 0; i < 24; ++i) t += ".#"; return t; }(),
          std::string(48, '.')},
         2, {std::string(48, '-'), std::string(48, '-'), std::string(48, '-')}},
        {"the same comb at its size stays",
         {"#.#.#.#", "#.#.#.#", "#######"}, 15, {"-------", "-------", "-------"}},
        // The bottom row's scan passes below pixels of row 4 that earlier scans marked neutral:
        // every run of row 4 beyond them needs a seed of its own, or (0, 4) is cut off.
        {"a group of 22 whose runs lie past a marked pixel stays at its size",
         {".#.#..#", ".#...##", ".#.####", "..##.##", "#.#.#.#", "#######"}, 22,
         {"-0-0---", "-0-----", "-0-----", "-------", "-------", "-------"}},
        {"the same group one below its size",
         {".#.#..#", ".#...##", ".#.####", "..##.##", "#.#.#.#", "#######"}, 21,
         {"-0-0---", "-0-----", "-0-----", "-------", "-------", "-------"}},
    };
    // The group of 22 counts 1 + 2 + 4 + 4 + 4 + 7 from the top row down. The three pixels in
    // column 1 and the single one at (3, 0) touch it nowhere and are removed at either minimum.
    for (const row& r : rows) {
        for (const int parallel : {1, 0}) {
            SCOPED_TRACE(testing::Message() << r.name << ", parallel " << parallel);
            const mask_image mask = mask_from_text(r.mask);
            const mask_image result = zo::filters_detail::remove_stains(mask, QRect(), r.min_size, parallel, false);
            for (int y = 0; y < mask.height; ++y) {
                for (int x = 0; x < mask.width; ++x) {
                    const unsigned want = r.want[y][x] == '0' ? 0 : 127;
                    EXPECT_EQ(result.data[y * mask.width + x], want) << x << ", " << y;
                }
            }
        }
    }
    const mask_image empty;
    for (const int parallel : {1, 0}) {
        const mask_image result = zo::filters_detail::remove_stains(empty, QRect(), 2, parallel, false);
        EXPECT_EQ(result.width, 0);
        EXPECT_EQ(result.height, 0);
        EXPECT_EQ(result.block, nullptr);
    }
}

template <typename Impl>
class stain_remover_store : public ::testing::Test {};
TYPED_TEST_SUITE(stain_remover_store, stores);

TYPED_TEST(stain_remover_store, blackens_the_colour_of_removed_pixels_only)
{
    constexpr bool one_byte = is_one_byte<TypeParam>;
    // Edge pixels carry different colours (one channel is enough to count) and alpha 0x5A;
    // background pixels are black with any alpha.
    const std::vector<std::string> layout = {
        "#.......##",
        "....#...##",
        ".........#",
        "###......#",
    };
    std::mt19937 random(3);
    for (const int parallel : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "parallel " << parallel);
        auto image = make_image<TypeParam>(10, 4, [&](int x, int y) -> std::uint32_t {
            if (layout[y][x] == '.')
                return random() & 0xFF000000u;
            const std::uint32_t channel = one_byte ? 0 : 8 * (random() % 3);
            // The sum binds before the shift and the shift before the |. With a sum of 200 and
            // channel 8 the pixel is 0x5A00C800: alpha plus one non-zero colour byte.
            return 0x5A000000u | (1 + random() % 255) << channel;
        });
        const auto before = image;
        // Minimum 3 equals the length of the run at the bottom left, which must stay. The group at
        // the right is 2 + 2 + 1 + 1 = 6 pixels, joined through the last column.
        zo::apply_stain_remover(image, 3, parallel != 0, false, QString());
        // Removed: the single pixels at (0, 0) and (4, 1); the row of three and the group of six stay.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t old = pixel_at(before, x, y);
                const bool removed = (x == 0 && y == 0) || (x == 4 && y == 1);
                // With four bytes only the colour is cleared: 0x5A00C800 becomes 0x5A000000.
                // Expecting plain 0 there would demand that the alpha is lost.
                const std::uint32_t want = removed ? (one_byte ? 0 : old & 0xFF000000u) : old;
                EXPECT_EQ(pixel_at(image, x, y), want) << x << ", " << y;
            }
        }
    }
    // Rows of 37 pixels, past two vector blocks: every colour channel alone marks an edge pixel.
    for (const int parallel : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "random, parallel " << parallel);
        auto image = make_image<TypeParam>(37, 9, [&](int, int) -> std::uint32_t {
            if (random() % 100 < 60)
                return random() & 0xFF000000u;
            return (random() & 0xFF000000u) | (1 + random() % 255) << (one_byte ? 0 : 8 * (random() % 3));
        });
        const auto before = image;
        // The expected groups are computed from the image before the call, because afterwards the
        // removed pixels are black and would count as background.
        const mask_image mask = make_image<s1>(37, 9, [&](int x, int y) {
            return colour_of(pixel_at(before, x, y), one_byte) != 0 ? 255u : 0u;
        });
        const std::vector<int> sizes = group_sizes(mask);
        zo::apply_stain_remover(image, 4, parallel != 0, false, QString());
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 37; ++x) {
                const std::uint32_t old = pixel_at(before, x, y);
                const bool removed = mask.data[y * 37 + x] != 0 && sizes[y * 37 + x] < 4;
                EXPECT_EQ(pixel_at(image, x, y), removed ? (one_byte ? 0 : old & 0xFF000000u) : old) << x << ", " << y;
            }
        }
    }
    auto empty = make_image<TypeParam>(0, 0, [](int, int) { return 0u; });
    zo::apply_stain_remover(empty, 2, true, false, QString());
    EXPECT_TRUE(empty.rect().isEmpty());
}

TEST(stain_remover, timing_logs_print_their_sections_only_when_asked)
{
    struct row {
        bool parallel;
        const char* search;
    };
    for (const row& r : {row{true, "1 searching for stains in both areas in parallel"},
                         row{false, "1 searching for stains in both areas in sequence"}}) {
        SCOPED_TRACE(r.search);
        auto image = mask_from_text({"#..", "..#"});
        std::string printed;
        {
            // The capture object lives only in this block; its text is taken out first, since the
            // checks below run after it is gone.
            zo_test::stdout_capture capture;
            zo::apply_stain_remover(image, 2, r.parallel, true, QString());
            printed = capture.text();
        }
        // The inner log ends first; its sections and then the outer log's, in order.
        std::size_t at = 0;
        for (const char* label : {"<- remove_stains", "0 init", r.search, "<- apply_stain_remover",
                                  "0 Create binary edge mask", "1 remove_stains", "2 mask black"}) {
            const std::size_t found = printed.find(label, at);
            ASSERT_NE(found, std::string::npos) << label << " in\n" << printed;
            // The next search starts behind the label just found. That makes the loop a test of
            // order as well as presence: a label that occurs only before its predecessor counts as
            // missing.
            at = found + std::strlen(label);
        }
        zo_test::stdout_capture quiet;
        zo::apply_stain_remover(image, 2, r.parallel, false, QString());
        EXPECT_EQ(quiet.text(), "");
    }
}

TEST(stain_remover, one_byte_freeimage_and_crossbreed_images_are_refused)
{
    // A single byte per pixel is not refused in general, as other tests here pass s1 masks to the
    // same function; the assertion depends on the storage type too.
    zo::image_unified<f> bitmap(zo::image_freeimage(4, 3, static_cast<unsigned char>(9)));
    zo::image_unified<c> picture{QImage(4, 3, QImage::Format_Grayscale8)};
    EXPECT_NE(zo_test::assertion_text([&] { zo::apply_stain_remover(bitmap, 2, true, false, QString()); }), "");
    EXPECT_NE(zo_test::assertion_text([&] { zo::apply_stain_remover(picture, 2, true, false, QString()); }), "");
}

TEST(stain_remover, agrees_with_imagemagick_connected_components)
{
    // ImageMagick labels the 4-connected components of the same mask on its own; every white
    // component smaller than the minimum must be exactly the pixels removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(99);
    const int width = 61;
    const int height = 37;
    const int min_size = 6;
    const mask_image mask = random_mask(random, width, height, 40, true);
    QFile file(dir.filePath("mask.pgm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A binary PGM: the text header, then 61 * 37 = 2257 bytes straight from the mask, row after
    // row. The file is closed before the tool starts, so that buffered bytes have reached it.
    file.write(QByteArray("P5\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n255\n");
    file.write(reinterpret_cast<const char*>(mask.data), mask.count);
    file.close();

    const QString labels_path = dir.filePath("labels.pgm");
    QByteArray listing;
    // Sixteen bits per label keep ids above 255 apart, and no compression yields the text form of
    // PGM, which is read back as plain words below. The verbose listing supplies the area and
    // colour of each id.
    ASSERT_TRUE(zo_test::run_image_tool("convert", {file.fileName(), "-define", "connected-components:verbose=true",
                                                   "-connected-components", "4", "-depth", "16", "-compress", "none",
                                                   labels_path},
                                        &listing));
    // "  3: 1x1+5+1 5.0,1.0 1 gray(255)": id, bounding box, centroid, area, colour.
    std::map<int, bool> small_white;
    const QRegularExpression object(R"(^\s*(\d+): \S+ \S+ (\d+) gray\((\d+)\))");
    for (const QByteArray& line : listing.split('\n')) {
        // Lines that don't fit the pattern, such as a heading, are passed over. Black components
        // get an entry too, with false, so that background labels can be looked up as well.
        const QRegularExpressionMatch m = object.match(QString::fromLatin1(line));
        if (m.hasMatch())
            small_white[m.captured(1).toInt()] = m.captured(3).toInt() == 255 && m.captured(2).toInt() < min_size;
    }
    ASSERT_FALSE(small_white.empty()) << listing.toStdString();
    QFile labels(labels_path);
    ASSERT_TRUE(labels.open(QIODevice::ReadOnly));
    // simplified() turns each run of white space, line ends included, into one space, so the split
    // must give 4 header words and 2257 labels.
    const QList<QByteArray> words = labels.readAll().simplified().split(' ');
    ASSERT_EQ(words.size(), 4 + width * height);   // "P2", width, height, maximum, then the labels

    auto image = mask;
    zo::apply_stain_remover(image, min_size, true, false, QString());
    int removed = 0;
    for (int i = 0; i < width * height; ++i) {
        const int id = words[4 + i].toInt();
        // operator[] would silently insert false for an unknown id, so a mismatch between label
        // file and listing has to fail here first.
        ASSERT_EQ(small_white.count(id), 1u) << "label " << id;
        const bool want_removed = small_white[id];
        EXPECT_EQ(image.data[i], want_removed ? 0 : mask.data[i]) << "pixel " << i % width << ", " << i / width;
        removed += want_removed;
    }
    EXPECT_GT(removed, 0) << "the fixture holds specks";
}

} // namespace
