#pragma once

// Tables, golden files and log capture for the lookup-table tests.

#include "zo/colour/lut_rgba.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace lut_test {

// A table of edge n whose entry (r, g, b) is f(r, g, b).
inline zo::lut_rgba make_table(int n, const std::function<zo::pixel_argb_float(int, int, int)>& f)
{
    zo::lut_rgba t;
    t.edge_length = n;
    t.values.resize(static_cast<std::size_t>(n) * n * n);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                t.values[(static_cast<std::size_t>(r) * n + g) * n + b] = f(r, g, b);
    return t;
}

// Every component differs per grid point and per channel, so a swapped axis or channel shows.
inline zo::lut_rgba ramp_table(int n)
{
    const float step = 1.0f / static_cast<float>(n - 1);
    return make_table(n, [step](int r, int g, int b) {
        return zo::pixel_argb_float{0.5f * b * step + 0.25f * r * step, 1.0f - g * step, r * step * r * step, 255.0f};
    });
}

// The table behind the golden files: edge 3 with curved channels, so both grids of the writers
// resample it; two corners lie just outside 0..1 (red 1.002 at the top, blue −0.01 at the
// bottom), as a developed table can, and must come out white and black.
inline zo::lut_rgba golden_table()
{
    zo::lut_rgba t = ramp_table(3);
    t.values.back().r = 1.002f;
    t.values.front().b = -0.01f;
    return t;
}

inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares bytes with golden/<name> beside this file (ZO_COLOUR_GOLDEN_DIR). On a mismatch the actual bytes go to
// golden_actual/<name> beside the test binary, in the build tree, and both paths are printed.
inline void expect_golden(const QByteArray& actual, const QString& name,
                          const std::function<QByteArray(QByteArray)>& mask = {})
{
    const QString golden = QStringLiteral(ZO_COLOUR_GOLDEN_DIR "/") + name;
    const QByteArray want = read_file(golden);
    const bool same = mask ? mask(actual) == mask(want) : actual == want;
    if (same && !want.isEmpty())
        return;
    const QString out_dir = QCoreApplication::applicationDirPath() + QStringLiteral("/golden_actual");
    QDir().mkpath(out_dir);
    QFile out(out_dir + "/" + name);
    if (out.open(QIODevice::WriteOnly))
        out.write(actual);
    ADD_FAILURE() << "output differs from the golden file\n  golden: " << golden.toStdString()
                  << "\n  actual: " << out.fileName().toStdString();
}

// Collects the warnings logged while it lives.
class warning_capture {
public:
    warning_capture() : previous_(qInstallMessageHandler(&handler)) { lines() = QStringList(); }
    ~warning_capture() { qInstallMessageHandler(previous_); }
    const QStringList& warnings() const { return lines(); }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            lines() << message;
    }
    QtMessageHandler previous_;
};

} // namespace lut_test
