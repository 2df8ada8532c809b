/*
 * Checks that saving a table and loading it back keeps its entries, and that the loader handles
 * good and damaged text as expected. The writer tests build a table with the helpers in lut_test,
 * save it into a temporary directory, and then either reload it or look at the raw text. The
 * reader test goes the other way: it writes hand-made JSON and loads it over a table that already
 * has contents, so that an untouched table can be told from a replaced one. Tables in memory list
 * blue first and the file lists red first, and several tests pin that reversal.
 */
#include "zo/colour/lut_zolut.h"

#include "zo/colour/lut_rgba.h"

#include "lut_test_util.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// The returned path is ready to read: the local QFile is destroyed on return, which flushes and
// closes it. A second call with the same name truncates the earlier file, so the rows of a loop
// can share one name. A failed open is recorded without stopping the test.
QString write_text(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

// Entries with every component distinct per node and per channel, alpha 255.
zo::lut_rgba distinct_table(int n)
{
    zo::lut_rgba t = lut_test::ramp_table(n);
    // The title holds a two-byte UTF-8 letter, so a conversion through a one-byte encoding would
    // show. The l after \xa9 is not a hex digit and so ends the escape.
    t.title = "Fi\xc3\xa9lm 1";
    return t;
}

TEST(lut_zolut, round_trips_to_six_decimals_without_swapping_channels)
{
    QTemporaryDir dir;
    for (const int n : {2, 17, 32}) {
        SCOPED_TRACE(n);
        const zo::lut_rgba table = distinct_table(n);
        const QString path = dir.filePath(QString("t%1.zolut").arg(n));
        // The quote inside the name would end the JSON string early if it were written unescaped;
        // the parser run further down would then reject the file.
        ASSERT_TRUE(zo::save_as_zolut(table, path, "na\"me", "Sarnel", QString::fromUtf8("\xc3\x96ller")));
        zo::lut_rgba back;
        zo::load_zolut(back, path);
        ASSERT_EQ(back.edge_length, n);
        EXPECT_EQ(back.title, table.title);
        ASSERT_EQ(back.values.size(), table.values.size());
        for (std::size_t i = 0; i < table.values.size(); ++i) {
            // Six decimals round by at most half of the last place, 0.0000005. With the channels
            // of a node differing, a red and blue swap would exceed that by far.
            ASSERT_NEAR(back.values[i].r, table.values[i].r, 5e-7) << i;
            ASSERT_NEAR(back.values[i].g, table.values[i].g, 5e-7) << i;
            ASSERT_NEAR(back.values[i].b, table.values[i].b, 5e-7) << i;
            ASSERT_NEAR(back.values[i].a, table.values[i].a, 5e-7) << i;
        }
        QProcess python;
        // An independent parser reads the file too, since a writer and a reader could share the
        // same mistake. It needs python3 on the path: if the process cannot start, waitForFinished
        // returns false and the test fails.
        python.start("python3", {"-m", "json.tool", path});
        ASSERT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }
}

TEST(lut_zolut, file_layout)
{
    QTemporaryDir dir;
    zo::lut_rgba table = lut_test::make_table(2, [](int, int, int) { return zo::pixel_argb_float{0, 0, 0, 255}; });
    table.values[0] = {0.25f, 0.5f, 0.75f, 255.0f};   // b, g, r, a
    table.title = "T";
    const QString path = dir.filePath("a.zolut");
    ASSERT_TRUE(zo::save_as_zolut(table, path, "N", "P", "A"));
    const QString text = QString::fromUtf8(lut_test::read_file(path));
    const QStringList lines = text.split('\n');
    // Eight line breaks give nine pieces. A break after the closing brace would add an empty
    // tenth.
    ASSERT_EQ(lines.size(), 9) << text.toStdString();
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "    \"name\": \"N\",");
    EXPECT_TRUE(QRegularExpression(R"(^    "uuid": "\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}",$)")
                    .match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "    \"title\": \"T\",");
    EXPECT_EQ(lines[4], "    \"program_name\": \"P\",");
    EXPECT_EQ(lines[5], "    \"author_name\": \"A\",");
    EXPECT_EQ(lines[6], "    \"edge_length\": 2,");
    const QString zero = "[0.000000, 0.000000, 0.000000, 255.000000]";
    // Entry 0 was set as blue 0.25, green 0.5, red 0.75 and appears here as 0.75, 0.5, 0.25. The
    // other seven of the 2 × 2 × 2 entries share one text, and all eight stand on a single line.
    EXPECT_EQ(lines[7], "    \"values\": [[0.750000, 0.500000, 0.250000, 255.000000], " + QVector<QString>(7, zero).toList().join(", ") + "]");
    EXPECT_EQ(lines[8], "}");
    EXPECT_FALSE(text.endsWith("\n"));
}

TEST(lut_zolut, edge_256_without_its_full_copy_writes_values)
{
    QTemporaryDir dir;
    // Just eight entries stand behind the claimed edge of 256, which keeps the test quick. A
    // writer that looped up to 256³ would run past the end of the vector.
    zo::lut_rgba table = lut_test::ramp_table(2);
    table.edge_length = 256;   // the copy is absent: the entries go out as they are
    const QString path = dir.filePath("a.zolut");
    ASSERT_TRUE(zo::save_as_zolut(table, path, "", "", ""));
    const QByteArray text = lut_test::read_file(path);
    EXPECT_TRUE(text.contains("\"values\": [["));
    EXPECT_FALSE(text.contains("values_full"));
}

TEST(lut_zolut, writer_failure_gives_false)
{
    QTemporaryDir dir;
    lut_test::warning_capture warnings;
    // The directory "missing" is not created, so the file cannot be opened. The capture has to
    // exist before this call, because it starts empty and collects only while it lives.
    EXPECT_FALSE(zo::save_as_zolut(distinct_table(2), dir.filePath("missing/a.zolut"), "", "", ""));
    EXPECT_FALSE(warnings.warnings().isEmpty());
}

// Returns a JSON array with the same entry repeated. Rows that need an odd entry in front drop the
// leading bracket with mid(1) and put their own opening before the rest.
QByteArray entries(int count, const char* entry)
{
    QByteArrayList list;
    for (int i = 0; i < count; ++i)
        list << entry;
    return "[" + list.join(",") + "]";
}

QByteArray png_base64(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// want_edge selects the checks: -1 expects the old table, 0 expects a new edge and title over the
// old entries, and 2 or more compares every entry as well.
struct read_row {
    const char* name;
    QByteArray text;
    int want_edge;                 // -1: the table is unchanged
    const char* want_title;        // nullptr: unchanged
    std::vector<zo::pixel_argb_float> want_values;   // checked when want_edge >= 2
};

TEST(lut_zolut, reader_rows)
{
    const QByteArray eight = entries(8, "[0.5,0.25,0.125,255.0]");
    const zo::pixel_argb_float e{0.125f, 0.25f, 0.5f, 255.0f};
    const std::vector<zo::pixel_argb_float> eight_e(8, e);
    // The entry [1,0,0,255] has no decimal point anywhere, so even its alpha is expected as 0, not
    // 255.
    std::vector<zo::pixel_argb_float> first_zero = eight_e;
    first_zero[0] = {};
    // Short and long entries do not count towards the total. With edge 2 the reader wants 2³ = 8
    // entries, so one of three numbers and one of five ahead of eight good ones still fill the
    // table, while seven or nine good ones leave it alone.
    const read_row rows[] = {
        {"edge with a point reads as 1, then 0", R"({"title":"x","edge_length":32.0})", 0, "x", {}},
        {"edge 1", R"({"edge_length":1,"values":[]})", 0, "old", {}},
        {"integers count as 0", R"({"edge_length":2,"values":[[1,0,0,255],)" + entries(7, "[0.5,0.25,0.125,255.0]").mid(1) + "}", 2, "old",
         first_zero},
        {"reals are read", R"({"edge_length":2,"values":)" + eight + "}", 2, "old", eight_e},
        {"three and five are skipped", R"({"edge_length":2,"values":[[1.0,2.0,3.0],[1.0,2.0,3.0,4.0,5.0],)" + eight.mid(1) + "}", 2, "old", eight_e},
        {"title as a number clears it", R"({"title":5,"edge_length":2,"values":)" + eight + "}", 2, "", eight_e},
        // The table changes only when the file holds it whole.
        {"one entry missing", R"({"edge_length":2,"values":)" + entries(7, "[0.5,0.25,0.125,255.0]") + "}", -1, nullptr, {}},
        {"one entry too many", R"({"edge_length":2,"values":)" + entries(9, "[0.5,0.25,0.125,255.0]") + "}", -1, nullptr, {}},
        {"negative edge", R"({"edge_length":-3,"values":[]})", -1, nullptr, {}},
        {"huge edge", R"({"edge_length":2147483647,"values":[]})", -1, nullptr, {}},
        {"256 without values_full", R"({"edge_length":256,"values":)" + eight + "}", -1, nullptr, {}},
        {"256 with text that is not base64", R"({"edge_length":256,"values_full":"#not base64#"})", -1, nullptr, {}},
        {"256 with a PNG of the wrong size", R"({"edge_length":256,"values_full":")" + png_base64(64, 64, QImage::Format_ARGB32) + "\"}", -1,
         nullptr, {}},
        {"256 with a JPEG", R"({"edge_length":256,"values_full":"/9j/4AAQSkZJRgABAQAAAQABAAD"})", -1, nullptr, {}},
        {"not an object", "[1,2]", -1, nullptr, {}},
        {"empty file", "", -1, nullptr, {}},
    };
    QTemporaryDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a fresh table of edge 3, an edge that no row's text asks for, so a
        // leftover cannot pass for a loaded result.
        zo::lut_rgba table = lut_test::ramp_table(3);
        table.title = "old";
        const std::vector<zo::pixel_argb_float> before = table.values;
        zo::load_zolut(table, write_text(dir, "r.zolut", r.text));
        // This branch must come before the title comparison below, because these rows carry a null
        // want_title.
        if (r.want_edge < 0) {
            EXPECT_EQ(table.edge_length, 3);
            EXPECT_EQ(table.title, "old");
            EXPECT_EQ(table.values.size(), before.size());
            continue;
        }
        EXPECT_EQ(table.edge_length, r.want_edge);
        EXPECT_EQ(table.title, r.want_title);
        if (r.want_edge == 0) {
            EXPECT_EQ(table.values.size(), before.size());   // entries left as they were
            continue;
        }
        ASSERT_EQ(table.values.size(), r.want_values.size());
        for (std::size_t i = 0; i < r.want_values.size(); ++i) {
            // Exact comparison works because 0.5, 0.25, 0.125 and 255 are all exact in binary
            // floating point.
            EXPECT_EQ(table.values[i].r, r.want_values[i].r) << i;
            EXPECT_EQ(table.values[i].g, r.want_values[i].g) << i;
            EXPECT_EQ(table.values[i].b, r.want_values[i].b) << i;
            EXPECT_EQ(table.values[i].a, r.want_values[i].a) << i;
        }
    }
    // A file that cannot be opened leaves the table as it was.
    zo::lut_rgba table = lut_test::ramp_table(3);
    zo::load_zolut(table, dir.filePath("missing.zolut"));
    EXPECT_EQ(table.edge_length, 3);
}

} // namespace
