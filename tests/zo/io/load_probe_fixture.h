#pragma once

// Loading hostile files in a child process (zo_load_probe) with a time-out and a reading of its
// peak memory, and a fixture with a temporary folder for the files. For the test files of
// test_zo_io.

#include "zo/io/image_file_types.h"
#include "support/image_load_fixtures.h"
#include "support/process_runner.h"

#include <QDir>
#include <QImageReader>
#include <QStringList>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace zo_test {

class hostile_files : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QDir(dir.path()).filePath(name);
        EXPECT_TRUE(zo_test::write_bytes(path, bytes));
        return path;
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

struct probe_result {
    bool finished = false;
    bool holds_pixels = false;
    long peak_kib = 0;
    long decoder_peak_kib = 0; // the largest peak of the decoder processes the probe started
    std::string err;
};

// Every suffix the open dialog offers and every format Qt reads, in lower case, each once.
inline QStringList readable_suffixes()
{
    QStringList suffixes;
    for (const QString& pattern : zo::image_file_filters())
        suffixes.append(pattern.mid(2));
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        if (!suffixes.contains(QString::fromLatin1(format).toLower()))
            suffixes.append(QString::fromLatin1(format).toLower());
    }
    return suffixes;
}

// Loads the file through the store in a child process, killed after 20 seconds (or timeout_ms).
// With max_decoded_bytes, the child's size rule allows that much whatever the machine's memory,
// so that only the file's own checks can refuse a claim below it.
inline probe_result probe(const char* store, const QString& file, std::uint64_t max_decoded_bytes = 0,
                          int timeout_ms = 20000)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (max_decoded_bytes != 0)
        environment.insert(QStringLiteral("ZO_PROBE_MAX_DECODED_BYTES"), QString::number(max_decoded_bytes));
    const zo_test::process_result run =
        zo_test::run_process(QStringLiteral(ZO_LOAD_PROBE), {QString::fromLatin1(store), file}, environment, timeout_ms);
    probe_result result;
    result.finished = run.finished && run.status == QProcess::NormalExit && run.exit_code == 0;
    result.err = run.err.toStdString();
    // The probe's own line comes last, after the load's progress lines.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    int holds = 0;
    int width = 0, height = 0, raw = 0;
    if (std::sscanf(lines.last().constData(), "%d %ld %d %d %d %ld", &holds, &result.peak_kib, &width, &height, &raw,
                    &result.decoder_peak_kib) != 6)
        result.finished = false;
    result.holds_pixels = holds == 1;
    return result;
}

} // namespace zo_test
