// The program in remote mode, driven over its real port with raw frames, as a scanning station
// would: set the export location, load a scan, export, quit. The exported file is read back with
// ExifTool and compared with the same development done in this process.

#include "mainwindow.h"

#include "support/image_load_fixtures.h"
#include "support/ipc_test_support.h"
#include "support/proc_status.h"
#include "support/raw_dng_fixture.h"
#include "support/size_bomb_fixtures.h"
#include "support/test_env.h"

#include "zo/io/image_file_types.h"
#include "zo/io/image_freeimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>

namespace {

using ipc_test::qt_command_frame;
using ipc_test::qt_reply_frame;

// The port the endpoint "zo.sarnel_film_developer.ipc" stands for.
constexpr quint16 remote_port = 3891;

// A 16-bit TIFF negative of 40 x 24 pixels (orange base, a dense patch, a gradient), stored
// sideways (Orientation 6: shown turned 90 degrees clockwise), with an embedded profile.
QString write_negative(const QTemporaryDir& dir, const char* profile_description)
{
    QImage scan(40, 24, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x) {
            const bool patch = x >= 8 && x < 20 && y >= 6 && y < 14;
            scan.setPixel(x, y, patch ? qRgb(90, 40, 20) : qRgb(200 - x * 2, 130 - y * 2, 70 + (x + y) % 25));
        }
    const QString png = dir.filePath("negative.png");
    EXPECT_TRUE(scan.save(png));
    cmsHPROFILE profile = zo_test::wide_gamut_profile(profile_description);
    const QString icc = dir.filePath("negative.icc");
    EXPECT_TRUE(cmsSaveProfileToFile(profile, QFile::encodeName(icc).constData()));
    cmsCloseProfile(profile);
    const QString tif = zo_test::magick(png, {"-depth", "16", "-profile", icc}, dir.filePath("negative.tif"));
    EXPECT_TRUE(zo_test::exiftool_write(tif, {"-Orientation#=6"}));
    return tif;
}

// Connects to the program's port once it listens.
// Another run of these tests (another checkout on the same machine) may hold the fixed port for
// a while; a peer connecting then would talk to that program instead of ours.
bool wait_for_free_port(int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, remote_port))
            return true;
        QThread::msleep(200);
    } while (clock.elapsed() < timeout_ms);
    return false;
}

bool connect_to_program(QTcpSocket& socket, QProcess& program)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && program.state() == QProcess::Running) {
        socket.connectToHost(QHostAddress::LocalHost, remote_port);
        if (socket.waitForConnected(200))
            return true;
        socket.abort();
        QThread::msleep(50);
    }
    return false;
}

// Every command of the remote mode is answered with an invalid value: the reply to `id`.
QByteArray reply(int id)
{
    return qt_reply_frame(id, QVariant());
}
const int reply_size = reply(1).size();

// Writes one command frame and reads back exactly `want`.
QByteArray exchange(QTcpSocket& socket, const QByteArray& frame, int want)
{
    socket.write(frame);
    socket.flush();
    return ipc_test::read_exactly(socket, want, 20000);
}

// Ends the program at the end of the test, should an expectation have failed midway.
struct program_guard {
    QProcess& program;
    ~program_guard()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
};

// Starts the program in remote mode with its settings under home and connects the socket to it.
::testing::AssertionResult start_remote(QProcess& program, QTcpSocket& socket, const QString& home)
{
    if (!wait_for_free_port(120000))
        return ::testing::AssertionFailure() << "port " << remote_port << " stays taken by another program";
    program.setProcessEnvironment(zo_test::child_environment(home));
    program.start(ZO_APP_BINARY, {"--enable-remote"});
    if (!program.waitForStarted(10000))
        return ::testing::AssertionFailure() << "the program does not start";
    if (!connect_to_program(socket, program))
        return ::testing::AssertionFailure() << program.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

TEST(remote_mode, a_driven_export_writes_the_upright_developed_scan_with_its_profile)
{
    QTemporaryDir home, files;
    const QString negative = write_negative(files, "Remote test negative");
    ASSERT_FALSE(negative.isEmpty());
    const QString out = files.filePath("developed.png");

    QProcess program;
    const program_guard guard{program};
    QTcpSocket socket;
    ASSERT_TRUE(start_remote(program, socket, home.path()));

    const auto hex = [](const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); };

    EXPECT_EQ(hex(exchange(socket, qt_command_frame(1, "SetPath", QVariantMap{{"Name", "ExportLocation"}, {"Value", out}}),
                           reply_size)),
              hex(reply(1)));
    // The scan is loaded before the reply leaves.
    EXPECT_EQ(hex(exchange(socket, qt_command_frame(2, "LoadFiles", QVariantMap{{"Files", QStringList{negative}}}),
                           reply_size)),
              hex(reply(2)));
    // The reply first, then the save, then the window's own first command.
    const QByteArray done = qt_command_frame(1, "ActionDone", QVariantMap{{"Name", "Export"}});
    EXPECT_EQ(hex(exchange(socket, qt_command_frame(3, "DoAction", QVariantMap{{"Name", "Export"}}),
                           reply_size + done.size())),
              hex(reply(3) + done));
    socket.write(reply(1));
    EXPECT_EQ(hex(exchange(socket, qt_command_frame(4, "DoAction", QVariantMap{{"Name", "Quit"}}), reply_size)),
              hex(reply(4)));

    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().contains("Enabling IPC remote mode\n"));
    // Quit ends the loop with the window still open: nothing of the close handling runs.
    QSettings stored(home.filePath(".config/Orvanta/Sarnel Zoze Dazaruvor.conf"), QSettings::IniFormat);
    EXPECT_FALSE(stored.contains("window_geometry"));
    EXPECT_EQ(stored.value("loaded_image").toString(), negative);

    // What ExifTool reads: turned upright (24 x 40), Orientation 1, the source's profile.
    QByteArray tags;
    ASSERT_TRUE(zo_test::run_image_tool("exiftool", {"-s", "-s", "-s", "-n", "-ImageWidth", "-ImageHeight",
                                                     "-Orientation", "-ProfileDescription", out},
                                        &tags));
    EXPECT_EQ(tags.toStdString(), "24\n40\n1\nRemote test negative\n");

    // The pixels are those of the same scan developed here with the same (default) settings.
    QSettings().clear();
    MainWindow window;
    ASSERT_TRUE(window.load_image(negative));
    const zo::image_unified<zo::image_freeimage> reference = window.develop_full_size();
    ASSERT_EQ(reference.width(), 24);
    ASSERT_EQ(reference.height(), 40);
    const QImage written = QImage(out).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(written.size(), QSize(24, 40));
    EXPECT_EQ(std::memcmp(written.constBits(), reference.bits(), 24 * 40 * 4), 0);
    // A developed gradient, not a flat fill that any develop would match.
    QSet<QRgb> colours;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            colours.insert(written.pixel(x, y));
    EXPECT_GT(colours.size(), 100);
}

// The program's peak resident set in KiB.
std::int64_t peak_kib_of(qint64 pid)
{
    return zo_test::status_kib(std::to_string(pid), "VmHWM");
}

// A scanning station that sends its commands and exits without waiting for the replies: every
// command it sent still runs, ahead of the next peer's. The exports' "ActionDone" frames are
// dropped with their connection; the next peer gets only its own reply.
TEST(remote_mode, a_peer_that_sends_its_commands_and_closes_has_them_all_run)
{
    QTemporaryDir home, files;
    const QString negative = write_negative(files, "Remote test negative");
    ASSERT_FALSE(negative.isEmpty());

    QProcess program;
    const program_guard guard{program};
    QTcpSocket first;
    ASSERT_TRUE(start_remote(program, first, home.path()));
    // One exchange: the program has taken the connection before the peer closes it.
    ASSERT_EQ(exchange(first, qt_command_frame(1, "LoadFiles", QVariantMap{{"Files", QStringList{negative}}}), reply_size),
              reply(1));

    constexpr int exports = 10;
    QStringList outs;
    QByteArray bytes;
    for (int i = 0; i < exports; ++i) {
        outs << files.filePath(QStringLiteral("developed_%1.png").arg(i));
        bytes += qt_command_frame(2 + 2 * i, "SetPath", QVariantMap{{"Name", "ExportLocation"}, {"Value", outs.last()}});
        bytes += qt_command_frame(3 + 2 * i, "DoAction", QVariantMap{{"Name", "Export"}});
    }
    first.write(bytes);
    first.disconnectFromHost();
    ASSERT_TRUE(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(5000));

    QTcpSocket next;
    ASSERT_TRUE(connect_to_program(next, program));
    EXPECT_EQ(exchange(next, qt_command_frame(1, "DoAction", QVariantMap{{"Name", "Quit"}}), reply_size).toHex(' '),
              reply(1).toHex(' '));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString log = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    for (const QString& out : outs) {
        SCOPED_TRACE(out.toStdString());
        EXPECT_EQ(QImage(out).size(), QSize(24, 40)) << log.toStdString();
    }
    EXPECT_FALSE(log.contains("Dropping what a closed connection sent"));
}

// A flood of commands from a peer of the same user: the program reads ahead no more than the
// commands that may wait, so its peak memory stays near where it was however much is sent.
// The next peer is answered once the flooder has gone.
TEST(remote_mode, a_flood_leaves_the_programs_memory_near_where_it_was)
{
    QTemporaryDir home;
    QProcess program;
    const program_guard guard{program};
    QTcpSocket flood;
    ASSERT_TRUE(start_remote(program, flood, home.path()));
    ASSERT_EQ(exchange(flood, qt_command_frame(1, "SetPath", QVariantMap{{"Name", "OutputFolder"}, {"Value", "/tmp"}}),
                       reply_size),
              reply(1));
    const long baseline_kib = peak_kib_of(program.processId());
    ASSERT_GT(baseline_kib, 0);

    // Unknown commands, 2 KB each, written straight to the socket for at most 3 s.
    constexpr qint64 offered = 256 * 1024 * 1024;
    const QByteArray chunk =
        qt_command_frame(2, "Flood", QVariantMap{{"pad", QString(1000, QLatin1Char('x'))}}).repeated(32);
    const int fd = static_cast<int>(flood.socketDescriptor());
    qint64 handed = 0;
    QElapsedTimer clock;
    clock.start();
    while (handed < offered && clock.elapsed() < 3000) {
        const int at = static_cast<int>(handed % chunk.size());
        const ssize_t n = ::send(fd, chunk.constData() + at, static_cast<size_t>(chunk.size() - at),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            handed += n;
        else
            QThread::msleep(5);
    }
    EXPECT_LT(peak_kib_of(program.processId()), baseline_kib + 64 * 1024)
        << "handed over " << handed << " bytes";

    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    flood.abort();
    QTcpSocket next;
    ASSERT_TRUE(connect_to_program(next, program));
    EXPECT_EQ(exchange(next, qt_command_frame(1, "DoAction", QVariantMap{{"Name", "Quit"}}), reply_size), reply(1));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}

// Files of every suffix of the open dialog whose headers claim 60000 x 60000 pixels, loaded one
// after the other over the remote channel: each reply comes at once, each load is refused (or
// fails) in the log, and the program's peak memory stays near what a small scan took.
TEST(remote_mode, files_claiming_a_huge_size_are_refused_at_once_with_little_memory)
{
    QTemporaryDir home, files;
    const QString negative = write_negative(files, "Remote test negative");
    ASSERT_FALSE(negative.isEmpty());
    QStringList bombs;
    for (const QString& pattern : zo::image_file_filters()) {
        const QString suffix = pattern.mid(2);
        const QByteArray bytes = zo_test::file_claiming(suffix, 60000, 60000);
        if (bytes.isEmpty())
            continue;
        const QString file = files.filePath("bomb." + suffix);
        ASSERT_TRUE(zo_test::write_bytes(file, bytes));
        bombs << file;
    }

    QProcess program;
    const program_guard guard{program};
    QTcpSocket socket;
    ASSERT_TRUE(start_remote(program, socket, home.path()));

    int id = 1;
    ASSERT_EQ(exchange(socket, qt_command_frame(id, "LoadFiles", QVariantMap{{"Files", QStringList{negative}}}), reply_size),
              reply(id));
    const long baseline_kib = peak_kib_of(program.processId());
    ASSERT_GT(baseline_kib, 0);
    for (const QString& bomb : bombs) {
        SCOPED_TRACE(bomb.toStdString());
        ++id;
        const QByteArray answer =
            exchange(socket, qt_command_frame(id, "LoadFiles", QVariantMap{{"Files", QStringList{bomb}}}), reply_size);
        ASSERT_EQ(answer, reply(id)) << "no reply within 20 s\n" << program.readAllStandardError().toStdString() << program.readAllStandardOutput().toStdString();
#if !defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer the peak climbs by what every load frees into its quarantine.
        EXPECT_LT(peak_kib_of(program.processId()), baseline_kib + 64 * 1024);
#endif
    }
    ++id;
    EXPECT_EQ(exchange(socket, qt_command_frame(id, "DoAction", QVariantMap{{"Name", "Quit"}}), reply_size), reply(id));
    ASSERT_TRUE(program.waitForFinished(20000));
    const QString log = QString::fromUtf8(program.readAllStandardError() + program.readAllStandardOutput());
    for (const QString& bomb : bombs) {
        SCOPED_TRACE(bomb.toStdString());
        EXPECT_TRUE(log.contains("could not load " + bomb)) << log.toStdString();
    }
    EXPECT_GE(log.count("refuses to load"), bombs.size() - 3) << log.toStdString(); // PSD, JNG, WebP: FreeImage's own refusal
}

// A camera raw file on which LibRaw aborts and one whose header claims 60000 x 60000 pixels,
// loaded over the remote channel: each is answered, refused with a line in the log, the program's
// memory stays near what a small scan took, and it goes on to quit normally.
TEST(remote_mode, hostile_camera_raw_files_are_refused_and_the_program_goes_on)
{
    QTemporaryDir home, files;
    const QString negative = write_negative(files, "Remote test negative");
    ASSERT_FALSE(negative.isEmpty());
    const QString overflow = files.filePath("overflow.3fr");
    ASSERT_TRUE(zo_test::write_bytes(overflow, zo_test::hasselblad_model_overflow()));
    const QString huge = files.filePath("huge.dng");
    ASSERT_TRUE(zo_test::write_bytes(huge, zo_test::raw_tiff_header(60000, 60000, "Hasselblad", "Q", "Q")));

    QProcess program;
    const program_guard guard{program};
    QTcpSocket socket;
    ASSERT_TRUE(start_remote(program, socket, home.path()));
    const auto reply = [](int id) { return qt_reply_frame(id, QVariant()); };
    const int reply_size = reply(1).size();
    int id = 1;
    ASSERT_EQ(exchange(socket, qt_command_frame(id, "LoadFiles", QVariantMap{{"Files", QStringList{negative}}}), reply_size),
              reply(id));
    const long baseline_kib = peak_kib_of(program.processId());
    ASSERT_GT(baseline_kib, 0);
    for (const QString& file : {overflow, huge, overflow}) {
        SCOPED_TRACE(file.toStdString());
        ++id;
        ASSERT_EQ(exchange(socket, qt_command_frame(id, "LoadFiles", QVariantMap{{"Files", QStringList{file}}}), reply_size),
                  reply(id))
            << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.state(), QProcess::Running);
        EXPECT_LT(peak_kib_of(program.processId()), baseline_kib + 64 * 1024);
    }
    ++id;
    EXPECT_EQ(exchange(socket, qt_command_frame(id, "DoAction", QVariantMap{{"Name", "Quit"}}), reply_size), reply(id));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString log = QString::fromUtf8(program.readAllStandardError() + program.readAllStandardOutput());
    EXPECT_EQ(log.count("could not load " + overflow), 2) << log.toStdString();
    EXPECT_EQ(log.count("the raw decoder ended by signal 6"), 2) << log.toStdString();
    EXPECT_TRUE(log.contains("could not load " + huge)) << log.toStdString();
    EXPECT_TRUE(log.contains("refuses to load " + huge)) << log.toStdString();
}

} // namespace

namespace {

// Bytes of the strip's hostile neighbours, as PNG chunks.
QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>((data.size() >> shift) & 0xFF);
    const quint32 crc = zo_test::png_crc32(type + data);
    out += type + data;
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (quint32 value : values) {
        for (int shift : {24, 16, 8, 0})
            out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

} // namespace

// A scan beside an SVG named .png whose image is itself (Qt's reader overflows its stack) and an
// MNG that loops 2^31 - 1 times before its first frame (Qt's reader spins): the strip's decoder
// ends on each, the program goes on, and it quits when asked while the strip is being filled.
TEST(remote_mode, a_strip_beside_a_crashing_svg_and_a_looping_mng_goes_on_and_quits)
{
    QTemporaryDir home, files;
    const QString negative = write_negative(files, "Remote test negative");
    ASSERT_FALSE(negative.isEmpty());
    const QString svg = files.filePath("itself.png");
    ASSERT_TRUE(zo_test::write_bytes(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                          "width=\"8\" height=\"8\"><image xlink:href=\"" + QFile::encodeName(svg)
                                              + "\" width=\"8\" height=\"8\"/></svg>"));
    const QString mng = files.filePath("loop.mng");
    ASSERT_TRUE(zo_test::write_bytes(mng, QByteArray("\x8aMNG\r\n\x1a\n", 8) + chunk("MHDR", words({1, 1, 1, 0, 0, 0, 1}))
                                              + chunk("LOOP", QByteArray(1, '\0') + words({0x7FFFFFFF}))
                                              + chunk("ENDL", QByteArray(1, '\0'))
                                              + chunk("IHDR", words({1, 1}) + QByteArray("\x08\0\0\0\0", 5))
                                              + chunk("IDAT", qCompress(QByteArray(2, '\0')).mid(4))
                                              + chunk("IEND", QByteArray()) + chunk("MEND", QByteArray())));

    QProcess program;
    const program_guard guard{program};
    QTcpSocket socket;
    ASSERT_TRUE(start_remote(program, socket, home.path()));
    ASSERT_EQ(exchange(socket, qt_command_frame(1, "LoadFiles", QVariantMap{{"Files", QStringList{negative}}}), reply_size),
              reply(1));
    // The strip reads the SVG (in name order the first), then waits on the MNG's decoder.
    QByteArray log;
    // Ended by its signal (under AddressSanitizer by the sanitizer's report of the overflow, or,
    // on a busy machine, by its time).
    const QByteArray refused = "refuses " + QFile::encodeName(svg) + ": the image decoder ";
    QElapsedTimer waiting;
    waiting.start();
    while (!log.contains(refused) && waiting.elapsed() < 30000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        log += program.readAllStandardError() + program.readAllStandardOutput();
    }
    EXPECT_TRUE(log.contains(refused)) << log.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(exchange(socket, qt_command_frame(2, "DoAction", QVariantMap{{"Name", "Quit"}}), reply_size), reply(2));
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    std::printf("quit took %lld ms\n", static_cast<long long>(quitting.elapsed()));
}
