/*
 * Tests the script text and the exchange files that zo::psapi produces. The script tests check
 * wrapping, the debugger prefix with its copy on disk, and the two escapers, mostly through tables
 * of input and exact output. The exchange tests work in one shared folder under the writable cache
 * location, so each has to cope with what another left there. Expected file names are predicted by
 * seeding qrand(), drawing the letters in the test, and seeding again with the same value before
 * the bridge draws.
 */
#include "zo/photoshop/psapi.h"

#include "fakes/fake_com_runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// With both flags set, the debugger line goes inside the function wrapper. Only the debug flag
// decides whether a copy is written to disk; wrapping has no influence on it.
TEST(psapi_script, build_script_wraps_and_prepares_for_the_debugger)
{
    struct row {
        const char* name;
        bool wrap, debug;
        const char* script;
    };
    const row rows[] = {
        {"plain", false, false, "app.open(f);"},
        {"wrapped", true, false, "(function(){\napp.open(f);\n})()"},
        {"debug", false, true, "$.level=2; debugger;\napp.open(f);"},
        {"wrapped debug", true, true, "(function(){\n$.level=2; debugger;\napp.open(f);\n})()"},
    };
    QTemporaryDir temp;
    const QByteArray old_tmpdir = qgetenv("TMPDIR");
    // Qt takes the temporary directory from TMPDIR on Unix. It has to point to the fresh folder
    // before the first build_script, or the copy would land elsewhere and the checks on it would
    // fail.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString copy = temp.filePath("psapi-script.jsx");
    zo::psapi bridge(QString(), false);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without this, the copy left by the "debug" row would let "wrapped debug" pass even if it
        // wrote none.
        QFile::remove(copy);
        bridge.set_debug(r.debug);
        EXPECT_EQ(bridge.build_script("app.open(f);", r.wrap), r.script);
        EXPECT_EQ(QFileInfo::exists(copy), r.debug);
    }

    // The copy holds the last script as UTF-8 and is replaced by the next one.
    bridge.set_debug(true);
    const QString script = bridge.build_script(QString::fromUtf8("var t = \"Ä\";"), true);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), script.toUtf8());

    // A link planted under the copy's name is replaced, not written through.
    const QString victim = temp.filePath("victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    QFile::remove(copy);
    ASSERT_TRUE(QFile::link(victim, copy));
    // Debug is still on from above, so this call does write a copy. Written through the link, it
    // would overwrite "keep" in the victim.
    bridge.build_script("x", false);
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "keep");
    qputenv("TMPDIR", old_tmpdir);
}

// Printable bytes are escaped too, so a quote, backslash or percent sign in the data cannot act as
// one in the script: "a" becomes \x61.
TEST(psapi_script, escape_bytes_writes_every_byte_as_two_hex_digits)
{
    struct row {
        QByteArray in;
        const char* out;
    };
    // The explicit lengths matter for zero bytes: without the 3, the array made from "\0\n\r"
    // would be empty.
    const row rows[] = {
        {QByteArray(), ""},
        {QByteArray("\xff", 1), "\\xff"},
        {QByteArray("\x07", 1), "\\x07"},
        {QByteArray("\0\n\r", 3), "\\x00\\x0a\\x0d"},
        {QByteArray("a\"\\%1"), "\\x61\\x22\\x5c\\x25\\x31"},
        {QByteArray("\xc3\x84", 2), "\\xc3\\x84"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.out);
        EXPECT_EQ(zo::psapi::escape_bytes(r.in), r.out);
    }
}

TEST(psapi_script, escape_string_keeps_a_text_inside_its_literal)
{
    struct row {
        QString in;
        const char* out;
    };
    const row rows[] = {
        {"C:/Users/ana/scan 1.png", "C:/Users/ana/scan 1.png"},
        {"C:\\Users\\ana", "C:\\\\Users\\\\ana"},
        {"a\"); app.quit(); (\"", "a\\\"); app.quit(); (\\\""},
        {"'single' %1 $", "'single' %1 $"},
        {"tab\tline\ncr\rnul" + QString(QChar(0)) + "del\x7f", "tab\\u0009line\\u000acr\\u000dnul\\u0000del\\u007f"},
        {QString::fromUtf8("Ärger \u2028\u2029"), "\\u00c4rger \\u2028\\u2029"},
        {QString::fromUtf8("😀"), "\\ud83d\\ude00"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.out);
        EXPECT_EQ(zo::psapi::escape_string(r.in), r.out);
    }
}

// The six letters the name rule draws next from qrand().
QString next_letters()
{
    QString letters;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    for (int i = 0; i < 6; ++i) {
        // r lies in 0 to 51: 0 gives A, 25 gives Z, 26 gives a and 51 gives z. Mask, modulus and
        // order of draws have to match the name rule, or the predicted paths are wrong.
        const int r = (qrand() & 0xFFFF) % 52;
        letters += QChar(r < 26 ? 'A' + r : 'a' + r - 26);
    }
    QT_WARNING_POP
    return letters;
}

// Qt keeps the qrand() sequence per thread, so seeding and drawing must happen on the same thread.
void seed(unsigned value)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(value);
    QT_WARNING_POP
}

TEST(psapi_exchange, the_folder_is_private_and_under_the_cache_location)
{
    const QString folder = zo::psapi::exchange_folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/"));
    // Qt's hex digits stand for owner, user, group and other, so this grants everything to
    // everyone. The next call has to narrow it again.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));   // opened up meanwhile
    EXPECT_EQ(zo::psapi::exchange_folder(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(psapi_exchange, names_are_drawn_until_one_is_free_and_then_reserved)
{
    const QString folder = zo::psapi::exchange_folder();
    auto path_of = [&](const QString& letters) { return folder + "/shot-" + letters + ".png"; };

    // Predicts the first three names of this sequence. The first two get blocked below, which
    // leaves the third as the one to be reserved.
    seed(4711);
    const QString first = path_of(next_letters());
    const QString second = path_of(next_letters());
    const QString third = path_of(next_letters());
    QFile taken(first);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier fetch");
    taken.close();

    // A planted link under the second name, to a file outside: neither followed nor taken.
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    ASSERT_TRUE(QFile::link(victim, second));

    // Restarts the sequence, so the reservation draws the same 18 letters as the three predictions
    // above.
    seed(4711);
    EXPECT_EQ(zo::psapi::reserve_exchange_file("shot"), third);
    EXPECT_TRUE(QFileInfo(third).isFile());
    EXPECT_EQ(QFileInfo(third).size(), 0);
    // The link dangles, so a check that follows links would call its name free, and creating the
    // file through it would make the victim appear.
    EXPECT_FALSE(QFileInfo::exists(victim));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "an earlier fetch");

    // Letters A..Z and a..z only.
    EXPECT_TRUE(QRegularExpression("^shot-[A-Za-z]{6}\\.png$").match(QFileInfo(third).fileName()).hasMatch());
}

TEST(psapi_exchange, the_fetch_names_its_file_after_the_application_with_dashes)
{
    // The fake must be in place before the bridge is made, because the constructor already looks
    // for the server.
    zo_test::scoped_fake_com_runtime runtime;
    runtime->register_prog_id("Photoshop.Application");
    runtime->running = true;
    zo::psapi bridge(QString(), false);
    const QString path = bridge.save_active_layer(false);
    // The tests run under the program's own name, which holds spaces.
    ASSERT_EQ(QCoreApplication::applicationName(), "Sarnel Zoze Dazaruvor");
    EXPECT_EQ(QFileInfo(path).path(), zo::psapi::exchange_folder());
    EXPECT_TRUE(QRegularExpression("^Sarnel-Zoze-Dazaruvor-[A-Za-z]{6}\\.png$").match(QFileInfo(path).fileName()).hasMatch())
        << path.toStdString();
}

TEST(psapi_exchange, no_folder_no_file)
{
    // The folder's place taken by a file: nothing can be reserved.
    const QString folder = zo::psapi::exchange_folder();
    // The directory has to go first: a file of the same name cannot be created while it exists.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(zo::psapi::exchange_folder().isEmpty());
    EXPECT_TRUE(zo::psapi::reserve_exchange_file("shot").isEmpty());
    ASSERT_TRUE(QFile::remove(folder));
    // Once the blocker is gone the folder is made again under the same path, so a failure is not
    // remembered.
    EXPECT_EQ(zo::psapi::exchange_folder(), folder);
}

} // namespace
