// "Save Image..." from the file dialog to the file on disk, read back with Qt, ImageMagick and
// the real ExifTool.

#include "dialog_saving.h"
#include "mainwindow.h"

#include "engine/develop_kernel.h"

#include "support/file_size_limit.h"
#include "support/frame_dialogs.h"
#include "support/image_load_fixtures.h"
#include "support/message_capture.h"
#include "support/other_user_process.h"

#include "zo/exif/exiftool.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/fader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// What happened while save_image ran: the file dialog's offer, the message box, and whether the
// saving dialog was up (and whether it still was when the box came).
struct save_run {
    bool file_dialog = false;
    int file_dialog_answers = 0;   // times the file dialog was answered or cancelled
    QString caption;
    QString filters;
    QString proposed;   // the file the dialog proposed
    QStringList questions;   // the dialog's questions whether to replace a file
    bool box = false;
    zo_test::box_facts box_facts;
    bool saving_dialog_seen = false;
    bool saving_dialog_modal = false;
    bool saving_dialog_under_box = false;
};

bool saving_dialog_visible(const MainWindow& w)
{
    for (const dialog_saving* d : w.findChildren<dialog_saving*>())
        if (d->isVisible())
            return true;
    return false;
}

// Runs start (save_image unless given), answering the file dialog with `name` (cancelling it
// when empty) after picking `filter` in it when given, the dialog's question whether to replace
// an existing file with Yes (or with No, after which the dialog, still open, is cancelled), and
// any other message box with Ok.
save_run save_through_dialogs(const std::function<void()>& start, MainWindow& w, const QString& name,
                              const QString& filter = QString(), bool replace = true)
{
    save_run run;
    bool refused = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        run.saving_dialog_seen = run.saving_dialog_seen || saving_dialog_visible(w);
        QWidget* modal = QApplication::activeModalWidget();
        run.saving_dialog_modal = run.saving_dialog_modal || qobject_cast<dialog_saving*>(modal);
        if (auto* d = qobject_cast<QFileDialog*>(modal); d && d->isVisible()) {
            run.file_dialog = true;
            run.caption = d->windowTitle();
            run.filters = d->nameFilters().join(";;");
            // As shown: the folder and the name field (selectedFiles() adds the default suffix).
            run.proposed = QDir(d->directory().absolutePath()).filePath(d->findChild<QLineEdit*>("fileNameEdit")->text());
            ++run.file_dialog_answers;
            if (name.isEmpty() || refused) {
                d->reject();
            } else {
                if (!filter.isEmpty())
                    d->selectNameFilter(filter);
                // Typed, as a user would: selectFile() loses the folder of a path that does
                // not exist.
                d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
                // Queued: the dialog's question whether to replace a file must find this poll free.
                QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                run.questions << box->text();
                refused = !replace;
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                return;
            }
            run.box = true;
            run.box_facts = zo_test::read_box(box);
            run.saving_dialog_under_box = saving_dialog_visible(w);
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    start();
    return run;
}

save_run save_through_dialogs(MainWindow& w, const QString& name, const QString& filter = QString(),
                              bool replace = true)
{
    return save_through_dialogs([&w] { w.save_image(); }, w, name, filter, replace);
}

// A negative-like scan, every pixel different, as a PNG without a profile.
QString write_scan(const QString& dir, const QString& name)
{
    QImage scan(48, 40, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            scan.setPixel(x, y, qRgb(110 + 2 * x, 50 + 3 * y, 30 + (x * 7 ^ y * 3) % 60));
    const QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(scan.save(path));
    return path;
}

// The product as the engine makes it on its own: the window's settings and measurement, the
// scan at one output pixel per source pixel, developed in one run on this thread.
std::vector<zo::pixel_argb> engine_product(const MainWindow& w)
{
    engine::develop_levels levels;
    levels.black_point = w.black_point;
    levels.white_point = w.white_point;
    levels.curve_red = w.curve_red;
    levels.curve_green = w.curve_green;
    levels.curve_blue = w.curve_blue;
    const engine::develop_tables tables = engine::make_develop_tables(w.read_develop_params(), levels, true, true);
    const QImage& scan = w.image_rotated_cropped;
    const engine::develop_source source{reinterpret_cast<const zo::pixel_argb*>(scan.constBits()), scan.width(),
                                        scan.height()};
    engine::sampling_frame frame;
    frame.readable = QRect(0, 0, scan.width(), scan.height());
    std::vector<zo::pixel_argb> out(static_cast<std::size_t>(scan.width()) * scan.height());
    engine::develop_range(tables, source, frame, out.data(), scan.width(), 0, static_cast<std::int64_t>(out.size()));
    return out;
}

// exiftool -s3 -f [-n] -<tag>... file: one value a line, "-" for a missing tag.
QStringList exif_values(const QString& file, const QStringList& tags, bool numbers)
{
    QStringList arguments{"-s3", "-f"};
    if (numbers)
        arguments << "-n";
    for (const QString& tag : tags)
        arguments << "-" + tag;
    QByteArray out;
    if (!zo_test::run_image_tool("exiftool", arguments << file, &out))
        return {};
    return QString::fromUtf8(out).trimmed().split('\n');
}

// identify -format <format> file[0]
QString identify(const QString& file, const QString& format)
{
    QByteArray out;
    if (!zo_test::run_image_tool("identify", {"-format", format, file + "[0]"}, &out))
        return {};
    return QString::fromUtf8(out).trimmed();
}

class save_image : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    MainWindow w;
};

} // namespace

TEST_F(save_image, asks_for_a_name_in_the_last_folder_and_writes_the_product)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "photo.final.png")));
    // A develop that uses every step: levels, gamma, tint, saturation.
    w.fader_gamma->set_value(17.0f, true);
    w.fader_black_point->set_value(130.0f, true);
    w.fader_vibrance->set_value(40.0f, true);
    const std::vector<zo::pixel_argb> expected = engine_product(w);
    QDir(dir.path()).mkdir("out");

    // First save: from the picture folder; the folder chosen becomes the next start.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QDir().mkpath(pictures);   // else the dialog opens elsewhere
    const save_run first = save_through_dialogs(w, path("out/first.png"));
    EXPECT_TRUE(first.file_dialog);
    EXPECT_EQ(first.caption, "Save Image");
    EXPECT_EQ(first.filters, "JPEG(*.jpg *.jpeg);;PNG(*.png);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
    EXPECT_EQ(first.proposed.toStdString(), QDir(pictures).filePath("photo").toStdString());
    EXPECT_TRUE(first.saving_dialog_seen);
    EXPECT_TRUE(first.saving_dialog_modal);
    EXPECT_FALSE(first.box);
    EXPECT_EQ(w.settings.value("dir_save").toString(), path("out"));
    EXPECT_FALSE(saving_dialog_visible(w));

    const save_run second = save_through_dialogs(w, path("out/second.tif"));
    EXPECT_EQ(second.proposed.toStdString(), path("out/photo").toStdString());
    EXPECT_FALSE(second.box);

    // Both decode to the engine's own product, bit for bit (alpha included).
    for (const char* name : {"out/first.png", "out/second.tif"}) {
        SCOPED_TRACE(name);
        const QImage back = QImage(path(name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(back.size(), QSize(48, 40));
        EXPECT_EQ(std::memcmp(back.constBits(), expected.data(), expected.size() * 4), 0);
    }
}

TEST_F(save_image, cancelling_the_dialog_does_nothing)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "scan.png")));
    w.settings.setValue("dir_save", dir.path());
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    const save_run run = save_through_dialogs(w, QString());
    EXPECT_TRUE(run.file_dialog);
    EXPECT_FALSE(run.saving_dialog_seen);
    EXPECT_FALSE(run.box);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    EXPECT_EQ(w.settings.value("dir_save").toString(), dir.path());
}

// Both roads to the save (the Export menu's entry and the image area's request) refuse alike.
TEST_F(save_image, without_an_image_it_refuses_before_the_dialog)
{
    struct row {
        const char* name;
        std::function<void()> start;
    };
    const row rows[] = {
        {"save_image", [this] { w.save_image(); }},
        {"menu entry", [this] { w.button_save_image->click(); }},
        {"image area", [this] { emit w.image_area->signal_image_save(); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const save_run run = save_through_dialogs(r.start, w, path("x.png"));
        EXPECT_FALSE(run.file_dialog);
        EXPECT_TRUE(run.box);
        EXPECT_EQ(run.box_facts.title, "Save Image");
        EXPECT_EQ(run.box_facts.text, "No image is loaded. Load an image first.");
    }
    EXPECT_FALSE(QFile::exists(path("x.png")));
    EXPECT_FALSE(w.settings.contains("dir_save"));
}

// The box names the cause: the folder, a name that is no file, a full disk.
TEST_F(save_image, a_file_not_written_is_reported_after_the_saving_dialog_closed)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "scan.png")));
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct row {
        const char* name;
        const char* target;
        const char* folder;   // "dir_save" afterwards: the chosen folder, also after a failure
        QString reason;       // the box's second sentence
    };
    const row rows[] = {
        {"under a regular file", "plain/x.png", "plain", "The folder does not exist."},
        {"missing folder", "missing/x.png", "missing", "The folder does not exist."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString target = path(r.target);
        zo_test::message_capture log;
        const save_run run = save_through_dialogs(w, target);
        EXPECT_TRUE(run.saving_dialog_seen);
        ASSERT_TRUE(run.box);
        EXPECT_FALSE(run.saving_dialog_under_box);
        EXPECT_EQ(run.box_facts.title, "Could not save the image");
        EXPECT_EQ(run.box_facts.text.toStdString(), QString("Could not save \"%1\". %2").arg(target, r.reason).toStdString());
        EXPECT_GE(log.count_containing("Could not save \"" + target + "\""), 1) << log.messages().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(w.settings.value("dir_save").toString(), QDir::cleanPath(path(r.folder)));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"plain", "scan.png"}));

    // A link under the chosen name (the dialog asks first, as for a file; a folder it opens).
    ASSERT_TRUE(QFile::link(path("plain"), path("link.png")));
    const save_run run = save_through_dialogs(w, path("link.png"));   // Yes to "replace it?"
    ASSERT_TRUE(run.box);
    EXPECT_EQ(run.box_facts.text.toStdString(),
              QString("Could not save \"%1\". The name belongs to a folder, a link or something else that is not a "
                      "file.")
                  .arg(path("link.png"))
                  .toStdString());
    EXPECT_TRUE(QFileInfo(path("link.png")).isSymLink());
    EXPECT_EQ(QFileInfo(path("plain")).size(), 0);
}

// An ExifTool still at the tags when its time is up: the box says so and the earlier file stays.
TEST_F(save_image, metadata_not_written_in_time_is_reported_and_keeps_the_earlier_file)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "scan.png")));
    const QString target = path("x.tif");
    ASSERT_TRUE(zo_test::write_bytes(target, "the earlier file"));
    zo::exiftool::shutdown_if_running();
    zo::exiftool::set_program(ZO_FAKE_EXIFTOOL);
    zo::exiftool::set_reply_timeout_ms(300);
    qputenv("ZO_FAKE_EXIFTOOL_MODE", "slow_write");
    const auto restore = qScopeGuard([] {
        zo::exiftool::shutdown_if_running();
        zo::exiftool::set_program(QString());
        zo::exiftool::set_reply_timeout_ms(60000);
        qunsetenv("ZO_FAKE_EXIFTOOL_MODE");
    });
    const save_run run = save_through_dialogs(w, target);   // Yes to "replace it?"
    ASSERT_TRUE(run.box);
    EXPECT_EQ(run.box_facts.text.toStdString(),
              QString("Could not save \"%1\". The metadata could not be written in time.").arg(target).toStdString());
    EXPECT_EQ(zo_test::read_bytes(target), "the earlier file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"scan.png", "x.tif"}));
}

// Run only as the child of the next test, as another user: saves the scan named in the
// environment under the target named there, and prints the box's text.
TEST_F(save_image, the_save_of_another_user)
{
    const QString target = qEnvironmentVariable("ZO_TEST_OTHER_USER_TARGET");
    if (target.isEmpty())
        GTEST_SKIP() << "the child of a_write_protected_file_is_reported_to_its_owner";
    ASSERT_TRUE(w.load_image(qEnvironmentVariable("ZO_TEST_OTHER_USER_SCAN")));
    const save_run run = save_through_dialogs(w, target);
    std::printf("box: %s\n", qUtf8Printable(run.box_facts.text));
}

// An ordinary user's own read-only file: refused, with the cause in the box.
TEST_F(save_image, a_write_protected_file_is_reported_to_its_owner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    if (!zo_test::has_other_user())
        GTEST_SKIP() << "no second user (uid 65534) on this machine";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString scan = write_scan(dir.path(), "scan.png");
    const QString target = path("x.tif");
    ASSERT_TRUE(zo_test::write_bytes(target, "the earlier file"));
    for (const QString& owned : {dir.path(), target})
        ASSERT_EQ(::chown(QFile::encodeName(owned).constData(), zo_test::other_uid, zo_test::other_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);

    zo_test::other_user_process child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZO_TEST_OTHER_USER_TARGET", target);
    environment.insert("ZO_TEST_OTHER_USER_SCAN", scan);
    environment.insert("HOME", dir.path());
    environment.insert("XDG_CONFIG_HOME", dir.path());
    environment.insert("TMPDIR", dir.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("XDG_RUNTIME_DIR");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=save_image.the_save_of_another_user"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QString("box: Could not save \"%1\". The file is write-protected.\n").arg(target)))
        << out.toStdString();
    EXPECT_EQ(zo_test::read_bytes(target), "the earlier file");
}

// A disk that fills up while the file is written, for every type the dialog offers: the box
// says so and the earlier file keeps its bytes.
TEST_F(save_image, a_full_disk_is_reported_and_keeps_the_earlier_file)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "scan.png")));
    const QByteArray earlier = "the earlier file";
    for (const char* name : {"x.jpg", "x.jpeg", "x.png", "x.tif", "x.tiff", "x.bmp", "x.tga", "x.tagra"}) {
        SCOPED_TRACE(name);
        const QString target = path(name);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        file.close();
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        save_run run;
        {
            zo_test::file_size_limit limit(600);   // each file of the 48 x 40 scan is larger
            ASSERT_TRUE(limit.ok());
            run = save_through_dialogs(w, target);
        }
        ASSERT_TRUE(run.box);
        EXPECT_EQ(run.box_facts.text.toStdString(),
                  QString("Could not save \"%1\". The disk is full.").arg(target).toStdString());
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(file.readAll(), earlier);
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

// Only a name ending in a suffix of a type the program writes keeps it (in any case); any other
// name, one with a dot in it too, takes the selected filter's first suffix.
TEST_F(save_image, a_name_not_ending_in_a_written_suffix_takes_the_selected_filters)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "scan.png")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("roll.d"));
    struct row {
        const char* filter;   // picked in the dialog; nullptr: the one it offers first
        const char* typed;
        const char* written;
        const char* identified;
    };
    const row rows[] = {
        {nullptr, "Negative_scan", "Negative_scan.jpg", "JPEG"},
        {"TIFF(*.tif *.tiff)", "second", "second.tif", "TIFF"},
        {nullptr, "2025.03.23", "2025.03.23.jpg", "JPEG"},
        {"TIFF(*.tif *.tiff)", "dotted.name.v2", "dotted.name.v2.tif", "TIFF"},
        {nullptr, "x.txt", "x.txt.jpg", "JPEG"},
        {nullptr, "ends.", "ends.jpg", "JPEG"},
        {"PNG(*.png)", "roll.d/frame", "roll.d/frame.png", "PNG"},   // the dot of the folder is none
        // A suffix the program writes stays, also beside another filter and in capitals.
        {nullptr, "kept.tiff", "kept.tiff", "TIFF"},
        {"Bitmap(*.bmp)", "UPPER.PNG", "UPPER.PNG", "PNG"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        const save_run run = save_through_dialogs(w, path(r.typed), r.filter ? QString(r.filter) : QString());
        EXPECT_FALSE(run.box) << run.box_facts.text.toStdString();
        EXPECT_TRUE(run.questions.isEmpty());
        if (QString(r.typed) != r.written)
            EXPECT_FALSE(QFileInfo::exists(path(r.typed)));
        EXPECT_EQ(identify(path(r.written), "%m"), r.identified);
    }
}

// The question whether to replace a file is asked for the name that is written, not for the
// name as typed: a file of that name alone is never asked about, nor touched.
TEST_F(save_image, the_dialog_asks_before_replacing_the_file_with_the_added_suffix)
{
    ASSERT_TRUE(w.load_image(write_scan(dir.path(), "scan.png")));
    const QByteArray earlier = "the earlier file";
    for (const char* name : {"2025.03.23.jpg", "roll.v2"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    auto contents = [this](const char* name) {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // No: the dialog stays open (here cancelled), and nothing is written.
    const save_run kept = save_through_dialogs(w, path("2025.03.23"), QString(), false);
    EXPECT_EQ(kept.questions, QStringList{"2025.03.23.jpg already exists.\nDo you want to replace it?"});
    EXPECT_EQ(kept.file_dialog_answers, 2);
    EXPECT_FALSE(kept.saving_dialog_seen);
    EXPECT_FALSE(kept.box);
    EXPECT_EQ(contents("2025.03.23.jpg"), earlier);
    EXPECT_FALSE(QFileInfo::exists(path("2025.03.23")));

    const save_run replaced = save_through_dialogs(w, path("2025.03.23"));
    EXPECT_EQ(replaced.questions, kept.questions);
    EXPECT_FALSE(replaced.box) << replaced.box_facts.text.toStdString();
    EXPECT_EQ(identify(path("2025.03.23.jpg"), "%m"), "JPEG");

    // The typed name is another program's file; the one written is new.
    const save_run beside = save_through_dialogs(w, path("roll.v2"));
    EXPECT_TRUE(beside.questions.isEmpty());
    EXPECT_FALSE(beside.box) << beside.box_facts.text.toStdString();
    EXPECT_EQ(contents("roll.v2"), earlier);
    EXPECT_EQ(identify(path("roll.v2.jpg"), "%m"), "JPEG");
}

// A camera JPEG standing on its side (Orientation 6) with an Adobe RGB profile and an Artist:
// the product is upright, cropped, carries the profile, Orientation 1 and nothing else of the
// source's tags.
TEST_F(save_image, a_turned_jpeg_with_a_profile_saves_upright_with_its_profile)
{
    const QString source = zo_test::write_block_jpeg(dir.path(), "camera.jpg", 4, 2);   // 64 x 32
    QFile::copy(":/data/icc/AdobeRGB1998.icc", path("adobe.icc"));
    ASSERT_TRUE(zo_test::exiftool_write(source, {"-ICC_Profile<=" + path("adobe.icc"), "-Orientation#=6",
                                                 "-Artist=Film Lab"}));
    ASSERT_TRUE(w.load_image(source));
    ASSERT_EQ(w.image_rotated_cropped.size(), QSize(32, 64));   // upright
    w.crop_rect = QRect(3, 5, 20, 41);
    w.update_image();
    ASSERT_EQ(w.image_rotated_cropped.size(), QSize(20, 41));

    const QString target = path("x.JPG");   // the quality applies whatever the suffix's case
    const save_run run = save_through_dialogs(w, target);
    EXPECT_FALSE(run.box);
    EXPECT_EQ(exif_values(target, {"Orientation", "Artist"}, true), QStringList({"1", "-"}));
    EXPECT_EQ(exif_values(target, {"ProfileDescription"}, false), QStringList({"Compatible with Adobe RGB (1998)"}));
    EXPECT_EQ(identify(target, "%m %w %h %Q"), "JPEG 20 41 95");
    EXPECT_FALSE(QFile::exists(target + "_original"));
}

// The writers behind the dialog, one row per format the dialog offers and the quality setting.
TEST_F(save_image, each_offered_format_and_the_jpeg_quality)
{
    const QString source = zo_test::write_block_jpeg(dir.path(), "camera.jpg", 3, 2);   // 48 x 32
    QFile::copy(":/data/icc/AdobeRGB1998.icc", path("adobe.icc"));
    ASSERT_TRUE(zo_test::exiftool_write(source, {"-ICC_Profile<=" + path("adobe.icc")}));
    ASSERT_TRUE(w.load_image(source));

    struct row {
        const char* name;
        QVariant quality;          // "settings_jpeg_quality"; invalid = not stored
        const char* identified;    // identify's "%m %w %h", then %Q or %C where they matter
        bool has_profile;
    };
    const row rows[] = {
        {"x.png", {}, "PNG 48 32", true},
        {"x.tiff", {}, "TIFF 48 32 LZW", true},
        {"x.bmp", {}, "BMP3 48 32", false},
        {"x.tga", {}, "TGA 48 32", false},
        {"x.tagra", {}, "TGA 48 32", false},   // offered beside ".tga"; written as TGA
        {"default.jpg", {}, "JPEG 48 32 95", true},
        {"q80.jpeg", 80, "JPEG 48 32 80", true},
        {"q101.jpg", 101, "JPEG 48 32 100", true},
        {"q0.jpg", 0, "JPEG 48 32 75", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        w.settings.remove("settings_jpeg_quality");
        if (r.quality.isValid())
            w.settings.setValue("settings_jpeg_quality", r.quality);
        const QString target = path(r.name);
        ASSERT_TRUE(w.save_developed_image(target));
        const QString suffix = QFileInfo(target).suffix();
        // ImageMagick knows ".tagra" by no name: tell it the format.
        const QString read_as = suffix == "tagra" ? "tga:" + target : target;
        QString format = "%m %w %h";
        if (suffix.startsWith("jp"))
            format += " %Q";
        else if (suffix == "tiff")
            format += " %C";
        EXPECT_EQ(identify(read_as, format), r.identified);
        if (r.has_profile) {
            EXPECT_EQ(exif_values(target, {"ProfileDescription"}, false),
                      QStringList({"Compatible with Adobe RGB (1998)"}));
        }
    }
}
