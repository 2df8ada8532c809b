// The script jobs of the Photoshop bridge, the script text they build and the files they
// exchange with Photoshop.

#include "zo/photoshop/psapi.h"

#include "zo/colour/icc_profile.h"
#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_text_writers.h"
#include "zo/photoshop/lut_profile_template.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace zo {

namespace {

const char* const script_load_document = ":/photoshop_scripts/jsx/load_document.jsx";
const char* const script_save_active_layer = ":/photoshop_scripts/jsx/save_active_layer.jsx";
const char* const script_apply_lut = ":/photoshop_scripts/jsx/apply_lut.jsx";

// What a script returns when it ran to its end: the value undefined, as text.
bool ran_to_end(const QString& result)
{
    return result == QLatin1String("undefined");
}

void warn(const char* function, const QString& text)
{
    qWarning().noquote() << QString("%1 %2").arg(QString::fromUtf8(function), text);
}

// One letter of an exchange name from the unseeded qrand() sequence, which the name rule is
// written in; the exclusive create makes the repeats across runs harmless.
QChar random_letter()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const int r = (qrand() & 0xFFFF) % 52;
    QT_WARNING_POP
    return QChar(r < 26 ? 'A' + r : 'a' + (r - 26));
}

// A name is taken when anything stands there, a dangling link included (which exists() misses).
bool name_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString psapi::read_script(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(Q_FUNC_INFO, QString("cannot open the script %1").arg(resource));
        return QString();
    }
    QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

QString psapi::build_script(const QString& body, bool wrap) const
{
    QString script;
    if (wrap)
        script += QLatin1String("(function(){\n");
    if (debug)
        script += QLatin1String("$.level=2; debugger;\n");
    script += body;
    if (wrap)
        script += QLatin1String("\n})()");
    if (debug) {
        // The old copy goes first and the new one is created exclusively, so a link planted
        // under this name in the shared temp folder is never written through.
        const QString path = QDir::tempPath() + QLatin1String("/psapi-script.jsx");
        QFile::remove(path);
        QFile copy(path);
        if (copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            copy.write(script.toUtf8());
    }
    return script;
}

bool psapi::load_document(const QString& path)
{
    const QString script = read_script(script_load_document);
    if (script.isNull())
        return false;
    return ran_to_end(do_javascript(script.arg(escape_string(path)), true));
}

QString psapi::save_active_layer(bool full_resolution)
{
    const QString script = read_script(script_save_active_layer);
    if (script.isNull())
        return QString();
    const QString path = reserve_exchange_file(QCoreApplication::applicationName().replace(' ', '-'));
    if (path.isEmpty())
        return QString();
    const QString reduce = full_resolution ? QStringLiteral("false") : QStringLiteral("true");
    if (ran_to_end(do_javascript(script.arg(escape_string(QDir::toNativeSeparators(path)), reduce), true)))
        return path;
    QFile::remove(path);   // reserved by this call and not filled
    return QString();
}

bool psapi::apply_lut(const lut_rgba& lut)
{
    const QString script = read_script(script_apply_lut);
    if (script.isNull())
        return false;
    const QString title = QString::fromUtf8(lut.title.c_str());

    const std::vector<std::uint8_t>& model = photoshop_lut_profile_template();
    icc::profile profile;
    if (!profile.from_bytes(model.data(), model.size()) || !profile.desc || profile.desc->records.empty()
        || !profile.cprt || profile.cprt->records.empty() || !profile.a2b0) {
        warn(Q_FUNC_INFO, "the lookup-table profile template is damaged");
        return false;
    }
    profile.desc->records[0].text = (title + QLatin1String(".3dl")).toStdU16String();
    profile.cprt->records[0].text = title.toStdU16String();
    if (!profile.a2b0->set_clut(lut))   // refuses, with a warning, a table of other than 17 points
        return false;
    const std::vector<std::uint8_t> profile_bytes = profile.to_bytes();
    if (profile_bytes.empty())
        return false;

    QByteArray text_3dl;
    {
        QTextStream stream(&text_3dl, QIODevice::WriteOnly);
        write_3dl(lut, stream, title, QString(), QString());
        stream.flush();
    }

    const QByteArray profile_data(reinterpret_cast<const char*>(profile_bytes.data()), int(profile_bytes.size()));
    return ran_to_end(do_javascript(script.arg(escape_bytes(profile_data), escape_bytes(text_3dl)), true));
}

QString psapi::exchange_folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) {
        warn(Q_FUNC_INFO, "the system names no cache folder");
        return QString();
    }
    const QString folder = base + QLatin1String("/photoshop");
    if (!QDir().mkpath(folder)) {
        warn(Q_FUNC_INFO, QString("cannot make the folder %1").arg(folder));
        return QString();
    }
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        warn(Q_FUNC_INFO, QString("cannot make the folder %1 private").arg(folder));
        return QString();
    }
    return folder;
}

QString psapi::reserve_exchange_file(const QString& prefix)
{
    const QString folder = exchange_folder();
    if (folder.isEmpty())
        return QString();
    // Each draw is a fresh name, so this ends at the first free one; the bound only keeps a
    // file system that reports every name as taken from holding the GUI thread for ever.
    for (int draw = 0; draw < (1 << 20); ++draw) {
        QString letters;
        for (int i = 0; i < 6; ++i)
            letters += random_letter();
        const QString path = folder + QLatin1Char('/') + prefix + QLatin1Char('-') + letters + QLatin1String(".png");
        if (name_taken(path))
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (name_taken(path))   // made by someone else since the check
            continue;
        warn(Q_FUNC_INFO, QString("cannot create %1: %2").arg(path, file.errorString()));
        return QString();
    }
    warn(Q_FUNC_INFO, QString("no free name in %1").arg(folder));
    return QString();
}

QString psapi::escape_bytes(const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString out(bytes.size() * 4, Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = QLatin1Char('\\');
        *to++ = QLatin1Char('x');
        *to++ = QLatin1Char(digits[b >> 4]);
        *to++ = QLatin1Char(digits[b & 0xF]);
    }
    return out;
}

QString psapi::escape_string(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '"') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            out += QString::asprintf("\\u%04x", unsigned(u));
        }
    }
    return out;
}

} // namespace zo
