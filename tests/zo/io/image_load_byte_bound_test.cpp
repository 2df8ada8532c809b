// Small files whose headers claim large images that the size rule allows: each format's byte
// bound (zo/image/pixel_data_bound.h) refuses them before the decoder allocates the claimed image,
// on the FreeImage road and on Qt's.

#include "load_probe_fixture.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zo_test::probe;
using zo_test::probe_result;

// The size rule of the child: 4 GiB, under its 6-GiB data limit. A 20000 x 20000 claim of 24-bit
// pixels and its working form take 2.8 GB, which the rule allows on any machine.
constexpr std::uint64_t size_rule_bytes = std::uint64_t(4) << 30;
// What a refused load may hold beyond a small file's load through the same store.
constexpr long allowance_kib = 100 * 1024;

class byte_bounds : public zo_test::hostile_files {
protected:
    struct claim_row {
        const char* name;
        const char* suffix;
        QByteArray bytes;
    };

    // Each row's file is refused through the FreeImage store, which says why, and the Qt one
    // (whose own readers refuse some claims first), and ends at once with little memory.
    void expect_refused(const std::vector<claim_row>& rows)
    {
        const QString small_jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("small.jpg"), 2, 2);
        for (const char* store : {"freeimage", "crossbreed"}) {
            const probe_result baseline = probe(store, small_jpeg, size_rule_bytes);
            ASSERT_TRUE(baseline.finished && baseline.holds_pixels) << baseline.err;
            for (const claim_row& r : rows) {
                SCOPED_TRACE(std::string(r.name) + " through " + store);
                ASSERT_LT(r.bytes.size(), 4096);
                const QString file = write(QStringLiteral("claim.") + QLatin1String(r.suffix), r.bytes);
                const probe_result hostile = probe(store, file, size_rule_bytes);
                ASSERT_TRUE(hostile.finished) << "no end within 20 s\n" << hostile.err;
                EXPECT_FALSE(hostile.holds_pixels);
                EXPECT_LT(hostile.peak_kib, baseline.peak_kib + allowance_kib) << hostile.err;
                if (std::string(store) == "freeimage")
                    EXPECT_NE(hostile.err.find("refuses to load"), std::string::npos) << hostile.err;
            }
        }
    }
};

// Formats of plain and run-length rows: a claim of 20000 x 20000 in a few hundred bytes.
TEST_F(byte_bounds, row_formats_claiming_20000_square_are_refused)
{
    std::vector<claim_row> rows;
    for (const char* suffix : {"tga", "ras", "sgi", "wbmp"})
        rows.push_back({suffix, suffix, zo_test::file_claiming(QString::fromLatin1(suffix), 20000, 20000)});
    expect_refused(rows);
}

} // namespace
