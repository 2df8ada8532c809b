/*
 * Sends messages through Qt's logging with the program's handler installed and checks which
 * standard stream receives which text. A capture object redirects both streams and installs the
 * handler for as long as it lives, so each test creates it before logging. Times differ from run
 * to run, so whole lines are matched against patterns instead of fixed strings. Two tests go
 * beyond single lines, one calling the handler directly with a made-up source location and one
 * logging from several threads.
 */
#include "zo/core/message_handler.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(zo_test_category, "zo.test")

// Captures both standard streams while the handler of the program is installed.
class console_capture {
public:
    // rdbuf with an argument installs the new buffer and returns the previous one, which is kept
    // for the destructor.
    console_capture()
        : old_out_(std::cout.rdbuf(out_.rdbuf()))
        , old_err_(std::cerr.rdbuf(err_.rdbuf()))
    {
        // The category part appears only for categories other than "default". The level word in
        // front of the time is not in this pattern.
        qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
        zo::install_message_handler(true, false);
    }
    ~console_capture()
    {
        // The handler is removed and the streams get their own buffers back before out_ and err_
        // are destroyed, as std::cout would otherwise keep pointing at a dead buffer.
        zo::install_message_handler(false, false);
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    // Declared before the saved pointers because their initialisers already use these two buffers.
    std::ostringstream out_, err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

const char* const time_re = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";

bool matches(const std::string& text, const QString& pattern)
{
    // The pattern is inserted as it is, so literal points and brackets in it have to be escaped by
    // the caller.
    return QRegularExpression("^" + pattern + "$").match(QString::fromStdString(text)).hasMatch();
}

struct level_row {
    const char* name;
    void (*log)();
    const char* prefix;
    bool to_stderr;
};

TEST(message_handler, each_level_has_its_prefix_and_stream)
{
    // There is no fatal row, since qFatal ends the process.
    const level_row rows[] = {
        {"debug", [] { qDebug("hello"); }, "Debug: ", false},
        {"info", [] { qInfo("hello"); }, "Info: ", false},
        {"warning goes to stdout", [] { qWarning("hello"); }, "Warning: ", false},
        {"critical", [] { qCritical("hello"); }, "Critical: ", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        console_capture capture;
        r.log();
        const std::string& got = r.to_stderr ? capture.err() : capture.out();
        const std::string& other = r.to_stderr ? capture.out() : capture.err();
        EXPECT_TRUE(matches(got, QString(r.prefix) + time_re + " hello\n")) << got;
        // The other stream must stay empty, which rules out a message printed on both.
        EXPECT_EQ(other, "");
    }
}

TEST(message_handler, category_is_shown_unless_default)
{
    console_capture capture;
    qCInfo(zo_test_category) << "tagged";
    qInfo("plain");
    EXPECT_TRUE(matches(capture.out(), QString("Info: ") + time_re + " zo.test: tagged\nInfo: " + time_re + " plain\n"))
        << capture.out();
}

TEST(message_handler, only_the_exact_libpng_text_is_suppressed)
{
    console_capture capture;
    qWarning("libpng warning: iCCP: known incorrect sRGB profile");
    EXPECT_EQ(capture.out(), "");
    // A trailing space, or capitals in the next call, is enough to make the message appear, so
    // exactly two warnings are counted.
    qWarning("libpng warning: iCCP: known incorrect sRGB profile ");
    qWarning("LIBPNG warning: iCCP: known incorrect sRGB profile");
    EXPECT_EQ(QString::fromStdString(capture.out()).count("Warning: "), 2) << capture.out();
}

TEST(message_handler, location_suffix_only_when_verbose)
{
    // Built by hand so that file, line and function are known. The handler is called directly
    // below, which lets the fatal case return instead of ending the process.
    const QMessageLogContext context("some/file.cpp", 42, "void f(int)", "default");
    {
        console_capture capture;
        zo::message_handler(QtWarningMsg, context, QStringLiteral("quiet"));
        EXPECT_TRUE(matches(capture.out(), QString("Warning: ") + time_re + " quiet\n")) << capture.out();
        // A fatal message always carries its location (no presenter here, so no box either).
        zo::message_handler(QtFatalMsg, context, QStringLiteral("fatal"));
        EXPECT_TRUE(matches(capture.err(), QString("Fatal: ") + time_re +
                                               " fatal \\(some/file\\.cpp:42, void f\\(int\\)\\)\n"))
            << capture.err();
    }
    {
        console_capture capture;
        // Installing again with true as the second argument turns the location on. The capture's
        // destructor turns it off, which the check after this block confirms.
        zo::install_message_handler(true, true);
        zo::message_handler(QtWarningMsg, context, QStringLiteral("loud"));
        EXPECT_TRUE(matches(capture.out(), QString("Warning: ") + time_re +
                                               " loud \\(some/file\\.cpp:42, void f\\(int\\)\\)\n"))
            << capture.out();
        EXPECT_TRUE(zo::message_verbose);
    }
    EXPECT_FALSE(zo::message_verbose);
}

TEST(message_handler, lines_of_many_threads_stay_whole)
{
    console_capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                qInfo("thread %d line %d", t, i);
        });
    // All threads must be done before the captured text is read.
    for (auto& th : threads)
        th.join();
    const QStringList lines = QString::fromStdString(capture.out()).split('\n', Qt::SkipEmptyParts);
    // Four threads with 200 lines each. Two messages mixed into each other would break the count
    // or the pattern below.
    ASSERT_EQ(lines.size(), 800);
    for (const QString& line : lines)
        ASSERT_TRUE(QRegularExpression(QString("^Info: ") + time_re + " thread \\d line \\d+$").match(line).hasMatch())
            << line.toStdString();
}

} // namespace
