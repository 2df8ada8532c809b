// The written files read by other programs: ffmpeg's lut3d filter and OpenColorIO's ociochecklut.
// Both come from the install script; a missing one fails the test rather than skipping it.

#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_text_writers.h"

#include "lut_test_util.h"
#include "support/checking_tools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

// The 8-bit value each writer derives from a sampled component.
int q8(float v)
{
    // The inner clamp keeps the product in range before the cast to int, and adding 0.5 rounds to
    // nearest: 0.5 gives 128, and 1.003 gives 255.
    return std::clamp(static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f), 0, 255);
}

std::array<int, 32> inputs_32()
{
    // The 8-bit input nearest to each node of an edge-32 grid: index 1 gives 8, index 16 gives 132
    // and index 31 gives 255.
    std::array<int, 32> x{};
    for (int i = 0; i < 32; ++i)
        x[i] = std::min(255, static_cast<int>(std::roundf(i * 8.225806f)));
    return x;
}

// A smooth edge-32 table, as the engine makes, with a few nodes past 0..1 and every channel different.
zo::lut_rgba developed_table()
{
    // The pixel's fields are in the order blue, green, red. Red is the one that leaves the range:
    // 1.003 where r and b are 0, and -0.007 where both are 31, so clamping is tested at both ends.
    zo::lut_rgba t = lut_test::make_table(32, [](int r, int g, int b) {
        const float s = 1.0f / 31.0f;
        return zo::pixel_argb_float{0.2f + 0.8f * b * s * g * s, std::sqrt(g * s) * 0.9f + 0.05f * r * s,
                                    1.003f - r * s * 0.7f - b * s * 0.31f, 255.0f};
    });
    return t;
}

TEST(lut_independent_readers, ffmpeg_applies_the_cube_to_grid_colours)
{
    const QString ffmpeg = zo_test::checking_tool("ffmpeg");
    if (ffmpeg.isEmpty())
        return;
    QTemporaryDir dir;
    const zo::lut_rgba t = developed_table();
    const std::array<int, 32> x = inputs_32();
    for (unsigned edge : {17u, 32u}) {
        SCOPED_TRACE(edge);
        const int n = static_cast<int>(edge);
        const QString cube = dir.filePath("t.cube");
        ASSERT_TRUE(zo::save_as_cube(t, cube, edge, "", ""));

        // One pixel per grid colour, 16 bits per channel so that the four decimals survive.
        // Pixel k is the grid point (k / n², k / n % n, k % n).
        auto level = [&](int i) { return edge == 32 ? x[i] * 257 : (i * 65535 + 8) / 16; };
        QByteArray in;
        for (int k = 0; k < n * n * n; ++k)
            for (int i : {k / (n * n), k / n % n, k % n}) {
                // For edge 32 the 8-bit input is widened by 257, so 8 becomes 2056 and 255 becomes
                // 65535. For edge 17, index 1 becomes 65543 / 16 = 4096.
                const quint16 v = static_cast<quint16>(level(i));
                // Low byte first, as the rgb48le format given to ffmpeg requires.
                in.append(char(v & 0xFF)).append(char(v >> 8));
            }
        QFile raw(dir.filePath("in.raw"));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly) && raw.write(in) == in.size());
        // Closing writes out the buffer, so that ffmpeg, a separate process, finds every pixel.
        raw.close();
        // The frame is n² wide and n high, 289 × 17 for edge 17. Nearest interpolation returns one
        // stored entry without blending, so a wrong entry cannot hide among its neighbours. The -y
        // lets the second edge overwrite the first output.
        const auto result = zo_test::run_checking_tool(
            ffmpeg, {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-s",
                     QString("%1x%2").arg(n * n).arg(n), "-i", raw.fileName(), "-vf",
                     "lut3d=file=" + cube + ":interp=nearest", "-f", "rawvideo", "-pix_fmt", "rgb48le",
                     dir.filePath("out.raw")});
        ASSERT_TRUE(result.finished && result.exit_code == 0) << result.err.constData();
        const QByteArray out = lut_test::read_file(dir.filePath("out.raw"));
        // The loop below indexes the output by grid point, so a short file has to stop the test
        // here.
        ASSERT_EQ(out.size(), in.size());

        int mismatches = 0;
        for (int k = 0; k < n * n * n; ++k) {
            const int r = k / (n * n), g = k / n % n, b = k % n;
            // The table itself has edge 32, so the edge-17 file holds values interpolated between
            // its nodes, and the expected colour comes from the matching sampling method.
            const zo::pixel_argb_float s = edge == 32 ? t.sample_at_8bit(x[r], x[g], x[b]) : t.sample_at_17(r, g, b);
            const int want[3] = {q8(s.r), q8(s.g), q8(s.b)};
            for (int c = 0; c < 3; ++c) {
                // Each pixel takes 6 bytes and each channel 2, so blue of pixel 1 is at bytes 10
                // and 11.
                const int v = quint8(out[6 * k + 2 * c]) | (quint8(out[6 * k + 2 * c + 1]) << 8);
                // Dividing by 257 returns to 8 bits, 32896 to 128 for example, and absorbs the
                // rounding of the decimals in the file. All mismatches are counted, but only the
                // first five are printed.
                if (std::lround(v / 257.0) != want[c] && ++mismatches <= 5)
                    ADD_FAILURE() << "grid point " << r << " " << g << " " << b << " channel " << c << ": " << v
                                  << " for " << want[c];
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(lut_independent_readers, ociochecklut_reads_every_text_format_at_grid_points)
{
    const QString checker = zo_test::checking_tool("ociochecklut");
    if (checker.isEmpty())
        return;
    QTemporaryDir dir;
    const zo::lut_rgba t = developed_table();
    const std::array<int, 32> x = inputs_32();
    std::string title;
    ASSERT_TRUE(zo::save_as_cube(t, dir.filePath("t17.cube"), 17, "", ""));
    ASSERT_TRUE(zo::save_as_cube(t, dir.filePath("t32.cube"), 32, "", ""));
    ASSERT_TRUE(zo::save_as_3dl(t, dir.filePath("t.3dl"), "", ""));   // largest value 1023: 10-bit output found
    ASSERT_TRUE(zo::save_as_mga(t, dir.filePath("t.mga"), "", "", title));

    struct row {
        const char* file;
        int n;
        double tolerance;                              // of the printed output values
        std::function<std::array<double, 3>(int, int, int)> want;
    };
    auto of8 = [](const zo::pixel_argb_float& s) { return std::array<double, 3>{q8(s.r) / 255.0, q8(s.g) / 255.0, q8(s.b) / 255.0}; };
    // The 3dl values have 1023 steps, not 255: 0.5 becomes 512 / 1023, about 0.50049.
    auto of10 = [](const zo::pixel_argb_float& s) {
        auto v = [](float c) { return std::lround(std::clamp(c, 0.0f, 1.0f) * 1023.0f) / 1023.0; };
        return std::array<double, 3>{v(s.r), v(s.g), v(s.b)};
    };
    // The functions hold references to the table and the inputs, so the rows must not outlive
    // them. The tolerance is wider for cube files because four decimals alone can be off by
    // 0.00005.
    const row rows[] = {
        {"t17.cube", 17, 1e-4, [&](int r, int g, int b) { return of8(t.sample_at_17(r, g, b)); }},
        {"t32.cube", 32, 1e-4, [&](int r, int g, int b) { return of8(t.sample_at_8bit(x[r], x[g], x[b])); }},
        {"t.3dl", 17, 2e-6, [&](int r, int g, int b) { return of10(t.sample_at_17(r, g, b)); }},
        {"t.mga", 32, 2e-6, [&](int r, int g, int b) { return of8(t.sample_at_8bit(x[r], x[g], x[b])); }},
    };
    std::mt19937 gen(5);
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        // Black, white and the far end of each axis alone: the last three would show swapped axes,
        // which the two grey corners cannot.
        std::vector<std::array<int, 3>> points = {{0, 0, 0}, {r.n - 1, r.n - 1, r.n - 1}, {r.n - 1, 0, 0}, {0, r.n - 1, 0}, {0, 0, r.n - 1}};
        std::uniform_int_distribution<int> d(0, r.n - 1);
        for (int i = 0; i < 4; ++i)
            points.push_back({d(gen), d(gen), d(gen)});
        for (const auto& p : points) {
            QStringList args{dir.filePath(r.file)};
            // The checker takes inputs from 0 to 1, so index 5 of 17 is passed as 0.312500000.
            // Nine decimals keep the input so close to the node that interpolation adds no visible
            // error.
            for (int i : p)
                args << QString::number(static_cast<double>(i) / (r.n - 1), 'f', 9);
            const auto result = zo_test::run_checking_tool(checker, args);
            ASSERT_TRUE(result.finished && result.exit_code == 0) << result.err.constData();
            // Collapsing the white space first removes the line end and repeated blanks, which
            // would otherwise give empty fields and break the count of three.
            const QList<QByteArray> got = result.out.simplified().split(' ');
            ASSERT_EQ(got.size(), 3) << result.out.constData();
            const std::array<double, 3> want = r.want(p[0], p[1], p[2]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c].toDouble(), want[c], r.tolerance)
                    << "grid point " << p[0] << " " << p[1] << " " << p[2] << " channel " << c;
        }
    }
}

} // namespace
