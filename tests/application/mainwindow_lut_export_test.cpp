// "Save LUT..." through the window: the save dialog is answered from a timer, the written files
// are read back by other programs (OpenColorIO's ociochecklut, ffmpeg's lut3d, Little CMS).

#include "mainwindow.h"
#include "tint_wheel.h"

#include "support/checking_tools.h"
#include "support/file_size_limit.h"
#include "support/frame_dialogs.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString failure_title = "Could not export as a LUT";

std::unique_ptr<MainWindow> fresh_window()
{
    QSettings().clear();
    auto w = std::make_unique<MainWindow>();
    (void)w->grab();   // the containers place their children when they paint
    return w;
}

// A colour negative: an orange mask over a scene of grey and colour ramps, with a few clipped
// pixels at both ends.
QImage negative(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float l = float(x) / float(width - 1);                 // scene brightness
            const float hue = float(y) / float(height - 1);              // scene colour
            const float sr = std::clamp(l * (0.7f + 0.6f * hue), 0.0f, 1.0f);
            const float sg = std::clamp(l * (1.1f - 0.3f * hue), 0.0f, 1.0f);
            const float sb = std::clamp(l * (1.3f - 0.8f * hue), 0.0f, 1.0f);
            image.setPixel(x, y, qRgb(int(240 - 190 * sr), int(175 - 140 * sg), int(125 - 105 * sb)));
        }
    }
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    return image;
}

// A window with a developed negative saved as dir/<file_name>.
std::unique_ptr<MainWindow> window_with_negative(const QTemporaryDir& dir, const QString& file_name = "neg.png")
{
    auto w = fresh_window();
    const QString path = dir.filePath(file_name);
    EXPECT_TRUE(negative(120, 80).save(path));
    EXPECT_TRUE(w->load_image(path));
    EXPECT_FALSE(w->image_rotated_cropped.isNull());
    return w;
}

struct dialog_facts {
    bool shown = false;
    QString caption;
    QString folder;
    QString name;
    QStringList filters;
};

// Answers the next modal, which must be a file dialog, with an absolute path, or cancels it
// when answer is empty. With box, the message box that follows the dialog is read into *box and
// closed with OK.
void answer_next_dialog(const QString& answer, dialog_facts* seen, zo_test::box_facts* box = nullptr,
                        QMessageBox::Icon* icon = nullptr)
{
    zo_test::on_next_modal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (seen) {
            seen->shown = true;
            seen->caption = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            seen->name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            seen->filters = dialog->nameFilters();
        }
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        if (box) {
            zo_test::on_next_box(
                [icon](QMessageBox* b) {
                    if (icon)
                        *icon = b->icon();
                    b->button(QMessageBox::Ok)->click();
                },
                box);
        }
        // The whole path in the name field: the dialog takes it as it stands, even in a folder
        // that does not exist.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(answer);
        static_cast<QDialog*>(dialog)->accept();   // QFileDialog::accept, with its checks
    });
}

QStringList listing(const QString& dir)
{
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    all.sort();
    return all;
}

TEST(mainwindow_lut_export, the_dialog_offers_the_remembered_type_first)
{
    QTemporaryDir dir;
    auto w = fresh_window();
    const QStringList all = {"3DL (*.3dl)", "Cube (*.cube)", "ICC (*.icc)", "MGA (*.mga)"};
    struct row {
        const char* remembered;   // null: never set
        QStringList filters;
        const char* without_dialog;
    };
    const row rows[] = {
        {nullptr, {"Cube (*.cube)", "3DL (*.3dl)", "ICC (*.icc)", "MGA (*.mga)"}, "/x/a.cube"},
        {"cube", {"Cube (*.cube)", "3DL (*.3dl)", "ICC (*.icc)", "MGA (*.mga)"}, "/x/a.cube"},
        {"3dl", all, "/x/a.3dl"},
        {"icc", {"ICC (*.icc)", "3DL (*.3dl)", "Cube (*.cube)", "MGA (*.mga)"}, "/x/a.icc"},
        {"mga", {"MGA (*.mga)", "3DL (*.3dl)", "Cube (*.cube)", "ICC (*.icc)"}, "/x/a.mga"},
        // Edited by hand: an empty entry, then all four.
        {"xyz", QStringList{""} + all, "/x/a.xyz"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.remembered ? r.remembered : "not set");
        if (r.remembered)
            w->settings.setValue("last_lut_export_type", r.remembered);
        else
            w->settings.remove("last_lut_export_type");
        EXPECT_EQ(w->ask_lut_export_file(w.get(), "/x/a", "Export as", true), r.without_dialog);

        dialog_facts seen;
        answer_next_dialog({}, &seen);
        EXPECT_EQ(w->ask_lut_export_file(w.get(), dir.filePath("a"), "Export as", false), QString());
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.filters, r.filters);
        EXPECT_EQ(seen.caption, "Export as");
        EXPECT_EQ(seen.folder, dir.path());
        EXPECT_EQ(seen.name, "a");
    }
}

// The proposed name is the image's name up to its first dot with blanks made "_". The failure
// box names the file that could not be written, where a "%2" in it stays as it is.
TEST(mainwindow_lut_export, the_dialog_proposes_the_image_name_in_the_remembered_folder)
{
    QTemporaryDir dir;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(pictures.startsWith(zo_test::private_home()));
    ASSERT_TRUE(QDir().mkpath(pictures));
    struct row {
        const char* image;
        const char* name;
        bool remembered;   // false: first use, the photo folder
    };
    for (const row& r : {row{"scan 12.tif", "scan_12", true}, row{"photo.final.jpg", "photo", true},
                         row{"rate 100%2 b.png", "rate_100%2_b", false}}) {
        SCOPED_TRACE(r.image);
        auto w = window_with_negative(dir, r.image);
        if (r.remembered)
            w->settings.setValue("last_lut_export_path", dir.path());
        dialog_facts seen;
        zo_test::box_facts box;
        const QString target = dir.filePath("missing/" + QString(r.name) + ".cube");
        answer_next_dialog(target, &seen, &box);
        w->export_lut();
        EXPECT_EQ(seen.name, r.name);
        EXPECT_EQ(seen.folder, r.remembered ? dir.path() : pictures);
        EXPECT_EQ(seen.caption, "Export as");
        EXPECT_EQ(box.text.toStdString(),
                  QString("Could not export \"%1\" as a LUT of type cube. The folder does not exist.")
                      .arg(target)
                      .toStdString());
    }
}

// Each type read back at a few grid points by a program of its own, against the window's table.
// ffmpeg's lut3d cannot read this .3dl form (it takes the line after the comments for its input
// points and the values as 12-bit), so OpenColorIO reads the text formats.
TEST(mainwindow_lut_export, each_type_is_written_and_read_back_by_another_program)
{
    const QString checker = zo_test::checking_tool("ociochecklut");
    ASSERT_FALSE(checker.isEmpty());
    QTemporaryDir dir;
    auto w = window_with_negative(dir);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const QString out = dir.filePath("out");
    // A cast in the tint wheel, so a writer that swapped channels shows.
    w->wheel->set_values(30.0f, 0.6f, 0.8f);
    w->update_image();

    using reader = std::function<std::array<double, 3>(const QString& file, int n, std::array<int, 3> p)>;
    const reader ocio = [&](const QString& file, int n, std::array<int, 3> p) {
        QStringList args{file};
        for (int i : p)
            args << QString::number(double(i) / (n - 1), 'f', 9);
        const auto result = zo_test::run_checking_tool(checker, args);
        EXPECT_TRUE(result.finished && result.exit_code == 0) << result.err.constData();
        const QList<QByteArray> got = result.out.simplified().split(' ');
        if (got.size() != 3)
            return std::array<double, 3>{-1, -1, -1};
        return std::array<double, 3>{got[0].toDouble(), got[1].toDouble(), got[2].toDouble()};
    };
    // Little CMS: the profile's device colour to sRGB. Relative colorimetric reads the profile's
    // only table without the black point compensation forced on version 4 profiles.
    const reader lcms = [](const QString& file, int n, std::array<int, 3> p) {
        std::array<double, 3> rgb{-1, -1, -1};
        cmsHPROFILE icc = cmsOpenProfileFromFile(QFile::encodeName(file).constData(), "r");
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = icc ? cmsCreateTransform(icc, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                                   cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                              : nullptr;
        EXPECT_TRUE(t) << "Little CMS could not read " << file.toStdString();
        if (t) {
            cmsUInt16Number in[3], got[3];
            for (int c = 0; c < 3; ++c)
                in[c] = cmsUInt16Number((p[c] * 65535 + (n - 1) / 2) / (n - 1));
            cmsDoTransform(t, in, got, 1);
            for (int c = 0; c < 3; ++c)
                rgb[c] = got[c] / 65535.0;
            cmsDeleteTransform(t);
        }
        if (icc)
            cmsCloseProfile(icc);
        cmsCloseProfile(srgb);
        return rgb;
    };

    struct row {
        const char* file;
        const char* type;
        int n;              // grid points per axis of the file
        double tolerance;   // half an output step, and the printed decimals
        const reader& read;
    };
    const row rows[] = {
        {"X.CUBE", "cube", 32, 0.5 / 255 + 1e-4, ocio},
        {"t.3dl", "3dl", 17, 0.5 / 1023 + 1e-6, ocio},
        {"t.mga", "mga", 32, 0.5 / 255 + 1e-6, ocio},
        {"t.icc", "icc", 32, 0.5 / 255, lcms},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        w->settings.setValue("last_lut_export_path", dir.path());
        w->settings.setValue("last_lut_export_type", "none");
        w->image_calc_visible_image_rect = QRect(5, 5, 5, 5);
        const QString file = out + "/" + r.file;
        answer_next_dialog(file, nullptr);
        w->export_lut();

        ASSERT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(w->settings.value("last_lut_export_path").toString(), out);
        EXPECT_EQ(w->settings.value("last_lut_export_type").toString(), r.type);
        EXPECT_EQ(w->image_calc_visible_image_rect, QRect(0, 0, 1024, 32));   // the table was computed

        const zo::lut_rgba lut = w->calc_lut();
        const int n = r.n;
        auto level = [](int i) { return std::min(255, int(std::lround(i * 8.225806f))); };
        const std::array<int, 3> points[] = {{0, 0, 0},         {n - 1, n - 1, n - 1}, {n - 1, 0, 0}, {0, n - 1, 0},
                                             {0, 0, n - 1},     {n / 2, n / 3, n / 5}, {n / 5, n - 2, n / 2}};
        for (const auto& p : points) {
            // The text formats sample the table at the 8-bit inputs of their grid, the profile
            // holds its entries.
            const zo::pixel_argb_float want = n == 17 ? lut.sample_at_17(p[0], p[1], p[2])
                                            : r.type == QString("icc")
                                                ? lut.values[size_t((p[0] * 32 + p[1]) * 32 + p[2])]
                                                : lut.sample_at_8bit(level(p[0]), level(p[1]), level(p[2]));
            const std::array<double, 3> got = r.read(file, n, p);
            EXPECT_NEAR(got[0], want.r, r.tolerance) << p[0] << " " << p[1] << " " << p[2];
            EXPECT_NEAR(got[1], want.g, r.tolerance) << p[0] << " " << p[1] << " " << p[2];
            EXPECT_NEAR(got[2], want.b, r.tolerance) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

// Every failure: the critical box with the file, the type and the cause, no setting changed, no
// file left.
TEST(mainwindow_lut_export, a_failed_export_shows_the_box_and_stores_nothing)
{
    QTemporaryDir dir;
    auto w = window_with_negative(dir);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    QFile regular(dir.filePath("out/regular"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly) && regular.write("kept") == 4);
    regular.close();

    struct row {
        const char* name;
        QString answer;
        const char* type;
        rlim_t size_limit;   // 0: none
        QString reason;      // the box's second sentence
    };
    const row rows[] = {
        {"under a regular file", dir.filePath("out/regular/t.cube"), "cube", 0, "The folder does not exist."},
        {"in a missing folder", dir.filePath("out/missing/t.mga"), "mga", 0, "The folder does not exist."},
        {"missing folder, icc", dir.filePath("out/missing/t.icc"), "icc", 0, "The folder does not exist."},
        // A disk that fills up midway: the .3dl text fails as it is flushed, the larger tables
        // on the write itself.
        {"a full disk, 3dl", dir.filePath("out/t.3dl"), "3dl", 4096, "The disk is full."},
        {"a full disk, cube", dir.filePath("out/t.cube"), "cube", 4096, "The disk is full."},
        {"a full disk, mga", dir.filePath("out/t.mga"), "mga", 4096, "The disk is full."},
        {"a full disk, icc", dir.filePath("out/t.icc"), "icc", 4096, "The disk is full."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        w->settings.setValue("last_lut_export_path", "/remembered");
        w->settings.setValue("last_lut_export_type", "mga");
        w->settings.sync();
        const QStringList before = listing(dir.path());

        zo_test::box_facts box;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        answer_next_dialog(r.answer, nullptr, &box, &icon);
        {
            std::unique_ptr<zo_test::file_size_limit> limit;
            if (r.size_limit) {
                limit = std::make_unique<zo_test::file_size_limit>(r.size_limit);
                ASSERT_TRUE(limit->ok());
            }
            w->export_lut();
        }
        EXPECT_EQ(box.title, failure_title);
        EXPECT_EQ(box.text.toStdString(),
                  QString("Could not export \"%1\" as a LUT of type %2. %3").arg(r.answer, r.type, r.reason).toStdString());
        EXPECT_EQ(box.button_texts, QStringList{"OK"});
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(w->settings.value("last_lut_export_path").toString(), "/remembered");
        EXPECT_EQ(w->settings.value("last_lut_export_type").toString(), "mga");
        EXPECT_EQ(listing(dir.path()), before);
    }
}

// A name that does not end in the suffix of one of the four types takes the selected filter's,
// so the remembered type's when the user picks none; a dot in the name makes no type of it.
TEST(mainwindow_lut_export, a_name_not_ending_in_a_written_suffix_takes_the_selected_filters)
{
    QTemporaryDir dir;
    auto w = window_with_negative(dir);
    struct row {
        const char* name;
        const char* remembered;   // "last_lut_export_type"
        const char* filter;       // picked in the dialog; nullptr: the one it offers first
        const char* typed;
        const char* written;
    };
    const row rows[] = {
        {"the remembered type", "mga", nullptr, "t", "t.mga"},
        {"a filter picked", "mga", "ICC (*.icc)", "u", "u.icc"},
        {"a dot in the name", "mga", nullptr, "roll.v2", "roll.v2.mga"},
        {"another program's suffix", "mga", "Cube (*.cube)", "t.txt", "t.txt.cube"},
        // Edited by hand: the empty filter offered first names no suffix.
        {"no known remembered type", "xyz", nullptr, "v", "v.3dl"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        w->settings.setValue("last_lut_export_type", r.remembered);
        const QString filter = r.filter ? QString(r.filter) : QString();
        auto box_shown = std::make_shared<bool>(false);
        zo_test::on_next_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            // A failure box would come at once; the watch is over before the next row.
            zo_test::on_next_box(
                [box_shown](QMessageBox* b) {
                    *box_shown = true;
                    b->close();
                },
                nullptr, 300);
            if (!filter.isEmpty())
                dialog->selectNameFilter(filter);
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(dir.filePath(r.typed));
            static_cast<QDialog*>(dialog)->accept();
        });
        w->export_lut();
        QElapsedTimer watch;
        watch.start();
        while (watch.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(*box_shown);
        EXPECT_TRUE(QFileInfo(dir.filePath(r.written)).isFile());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(r.typed)));
        EXPECT_EQ(w->settings.value("last_lut_export_type").toString(), QFileInfo(r.written).suffix());
    }
}

TEST(mainwindow_lut_export, a_cancel_computes_nothing_and_stores_nothing)
{
    QTemporaryDir dir;
    auto w = window_with_negative(dir);
    w->settings.setValue("last_lut_export_path", dir.path());
    const QStringList before = listing(dir.path());
    // The table's computation would leave the sampling frame on its 1024 × 32 grid.
    w->image_calc_z = 0.25f;
    w->image_calc_visible_image_rect = QRect(5, 5, 5, 5);

    dialog_facts seen;
    answer_next_dialog({}, &seen);
    w->export_lut();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(w->image_calc_z, 0.25f);
    EXPECT_EQ(w->image_calc_visible_image_rect, QRect(5, 5, 5, 5));
    EXPECT_EQ(w->settings.value("last_lut_export_path").toString(), dir.path());
    EXPECT_FALSE(w->settings.contains("last_lut_export_type"));
    EXPECT_EQ(listing(dir.path()), before);
}

// Before anything is developed the table would turn every colour black: refused before the
// dialog.
TEST(mainwindow_lut_export, without_an_image_the_export_is_refused_before_the_dialog)
{
    auto w = fresh_window();
    ASSERT_TRUE(w->image_rotated_cropped.isNull());
    zo_test::box_facts box;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    zo_test::on_next_box(
        [&icon](QMessageBox* b) {
            icon = b->icon();
            b->button(QMessageBox::Ok)->click();
        },
        &box);
    w->export_lut();
    EXPECT_EQ(box.title, failure_title);   // empty when the file dialog came instead
    EXPECT_EQ(box.text, "No image is loaded. Load an image first.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_FALSE(w->settings.contains("last_lut_export_path"));
    EXPECT_FALSE(w->settings.contains("last_lut_export_type"));
}

// The exported cube carries the whole correction: ffmpeg applying it to the negative gives the
// window's own full-resolution development, up to the table's interpolation between its 32 grid
// levels (ffmpeg's tetrahedral; measured once on this negative: at most 3 levels, mean 0.67).
TEST(mainwindow_lut_export, the_cube_applied_by_ffmpeg_gives_the_developed_image)
{
    const QString ffmpeg = zo_test::checking_tool("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty());
    QTemporaryDir dir;
    auto w = window_with_negative(dir);
    w->wheel->set_values(200.0f, 0.4f, 0.5f);
    w->update_image();
    const QString cube = dir.filePath("t.cube");
    answer_next_dialog(cube, nullptr);
    w->export_lut();
    ASSERT_TRUE(QFileInfo(cube).isFile());

    const QImage scan = QImage(dir.filePath("neg.png")).convertToFormat(QImage::Format_RGB32);
    const int width = scan.width(), height = scan.height();
    w->image_calc_z = 1.0f;
    w->image_calc_offset = {0.0f, 0.0f};
    w->image_calc_visible_image_rect = QRect(0, 0, width, height);
    zo::image_unified<zo::image_crossbreed> developed(width, height);
    w->develop_pixels(developed, true, true);

    const auto result =
        zo_test::run_checking_tool(ffmpeg, {"-v", "error", "-y", "-i", dir.filePath("neg.png"), "-vf", "lut3d=file=" + cube,
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", dir.filePath("out.raw")});
    ASSERT_TRUE(result.finished && result.exit_code == 0) << result.err.constData();
    QFile raw(dir.filePath("out.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray out = raw.readAll();
    ASSERT_EQ(out.size(), width * height * 3);

    int worst = 0;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb want = developed.pixel(x, y);
            const auto* got = reinterpret_cast<const unsigned char*>(out.constData()) + (y * width + x) * 3;
            for (const int d : {std::abs(got[0] - qRed(want)), std::abs(got[1] - qGreen(want)),
                                std::abs(got[2] - qBlue(want))}) {
                worst = std::max(worst, d);
                sum += d;
            }
        }
    }
    EXPECT_LE(worst, 3);
    EXPECT_LE(sum / (width * height * 3), 0.7);
}

} // namespace
