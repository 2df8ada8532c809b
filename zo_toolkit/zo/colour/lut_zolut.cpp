/*
 * Turns a lookup table into JSON text and back. Saving builds the whole document in memory, adds
 * either the packed full copy or the list of entries, and hands the finished text to the shared
 * file writer. Loading parses the whole file first, then collects title, edge and entries in local
 * variables. These are moved into the table only once they have passed their checks, so a rejected
 * file can't leave it half changed.
 */
#include "zo/colour/lut_zolut.h"

#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_save_p.h"
#include "zo/core/json.h"
#include "zo/core/timer.h"

#include <QBuffer>
#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zo {

namespace {

constexpr int full_side = 4096;                           // 4096 × 4096 pixels = 256³ entries
constexpr std::uint64_t full_entries = 16777216;
constexpr int full_row_bytes = full_side * 4;

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool has_full_copy(const lut_rgba& table)
{
    // An edge of 256 alone isn't enough: without a complete copy the table is written from its
    // entries, and a copy held beside another edge is ignored.
    return table.edge_length == 256 && table.values_full.entries == full_entries && table.values_full.data;
}

// The fixed ending promises an unchanged table, so call this only before anything is assigned to
// it. The three texts go in with one arg call, so a percent sign in the path isn't taken for a
// place marker.
void warn(const char* function, const QString& path, const QString& text)
{
    qWarning().noquote() << QString("%1 %2: %3; the table is unchanged").arg(QString::fromUtf8(function), path, text);
}

// The full copy from a base64 PNG of 4096 × 4096 ARGB32 pixels; an empty copy when the text is
// not that. Only PNG is accepted, and its size is checked before anything is decoded.
lut_rgba::full_copy decode_full_copy(const std::string& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(base64.data(), int(base64.size())),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QByteArray png = *decoded;
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    if (reader.size() != QSize(full_side, full_side))
        return {};
    const QImage image = reader.read();
    // A failed read gives a null image, which has neither this format nor this size, so it is
    // refused here too.
    if (image.format() != QImage::Format_ARGB32 || image.size() != QSize(full_side, full_side))
        return {};
    lut_rgba::full_copy copy;
    copy.raw = std::malloc(full_entries * 4 + 32);
    if (!copy.raw)
        throw std::bad_alloc();
    // Clearing the low four bits and adding 16 moves the start forward by 1 to 16 bytes: a block
    // at 0x1008 gives data at 0x1010. The 32 spare bytes cover that shift. raw keeps the original
    // address, the only one that may be freed.
    copy.data = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(copy.raw) & ~std::uintptr_t(15)) + 16);
    copy.entries = full_entries;
    for (int y = 0; y < full_side; ++y)
        std::memcpy(copy.data + std::size_t(y) * full_row_bytes, image.constScanLine(y), full_row_bytes);
    return copy;
}

} // namespace

bool save_as_zolut(const lut_rgba& table, const QString& path, const QString& name, const QString& program_name,
                   const QString& author_name)
{
    timer time("save_as_zolut", true, 0);
    json::value document = json::make_object(std::string("name"), utf8(name),
                                             "uuid", utf8(QUuid::createUuid().toString(QUuid::WithBraces)),
                                             "title", table.title,
                                             "program_name", utf8(program_name),
                                             "author_name", utf8(author_name),
                                             "edge_length", std::int32_t(table.edge_length));
    if (has_full_copy(table)) {
        // The image borrows the copy's memory without duplicating it, so the table must stay alive
        // and unchanged until the encoding is done.
        const QImage image(table.values_full.data, full_side, full_side, full_row_bytes, QImage::Format_ARGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed encoding returns before the file writer is called, so an existing file at path
        // stays as it was.
        if (!image.save(&buffer, "PNG")) {
            qWarning().noquote() << QString("%1 could not encode the full copy of %2 as PNG").arg(Q_FUNC_INFO, path);
            return false;
        }
        time.log_section("values_full create PNG", 0);
        const QByteArray base64 = png.toBase64();
        document.payload.object.emplace_back("values_full", json::value(std::string(base64.constData(), std::size_t(base64.size()))));
    } else {
        json::array values;
        values.reserve(table.values.size());
        // Components go out as R, G, B, A, although the struct holds them as B, G, R, A; the
        // loader reads them back by the same positions.
        for (const pixel_argb_float& e : table.values)
            values.emplace_back(json::array{json::value(double(e.r)), json::value(double(e.g)), json::value(double(e.b)),
                                            json::value(double(e.a))});
        document.payload.object.emplace_back("values", json::value(std::move(values)));
        time.log_section("values", 0);
    }
    // "%f" keeps a decimal point even in whole numbers, so an alpha of 255 becomes 255.000000. The
    // loader needs this, since it takes a component without a point as 0.
    const std::string text = document.to_json(true, 0, "%f");
    time.log_section("print JSON", 0);
    // The byte array only points into text, which therefore has to outlive this call.
    return lut_detail::save_bytes(path, QByteArray::fromRawData(text.data(), int(text.size())), Q_FUNC_INFO, "LUT file");
}

void load_zolut(lut_rgba& table, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(Q_FUNC_INFO, path, QString("cannot open: %1").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const json::value document = json::value::from_json(std::string(bytes.constData(), std::size_t(bytes.size())));
    if (document.kind != json::kind::object) {
        warn(Q_FUNC_INFO, path, "not a JSON object");
        return;
    }

    // Both start from the table's present values, so a file that lacks a member keeps the table's
    // own. When a member occurs twice, the last one counts.
    std::string title = table.title;
    std::int64_t edge = table.edge_length;
    for (const json::member& m : document.payload.object) {
        if (m.first == "title")
            title = m.second.kind == json::kind::string ? m.second.payload.string : std::string();
        else if (m.first == "edge_length")
            edge = m.second.kind == json::kind::integer ? m.second.payload.integer : 1;
    }
    if (edge == 0 || edge == 1) {   // an empty table: edge 0, the entries left as they were
        table.title = std::move(title);
        table.edge_length = 0;
        return;
    }
    // Only negative edges and those above 256 are left to refuse. The upper limit also keeps the
    // cube below at 16777216 or less, so it can't overflow.
    if (edge < 2 || edge > 256) {
        warn(Q_FUNC_INFO, path, QString("edge length %1 is outside 2..256").arg(edge));
        return;
    }

    // Edge 256 comes as the full copy, or, as the writer puts a table without its copy, as all
    // 256³ entries in "values" like any other edge.
    if (edge == 256) {
        // The first "values_full" that is a string decides, and later ones aren't tried. If it
        // can't be decoded, copy stays empty and the entries in "values" are read instead.
        lut_rgba::full_copy copy;
        for (const json::member& m : document.payload.object) {
            if (m.first == "values_full" && m.second.kind == json::kind::string) {
                copy = decode_full_copy(m.second.payload.string);
                break;
            }
        }
        if (copy.data) {
            table.title = std::move(title);
            table.edge_length = 256;
            // From here the colours live only in the full copy. The samplers assert edge³ items in
            // values, so they can't read a table in this state.
            table.values.clear();
            table.values_full = std::move(copy);
            return;
        }
    }

    const std::size_t wanted = std::size_t(edge * edge * edge);
    std::size_t listed = 0;   // room for what the file holds, never more than the edge needs
    for (const json::member& m : document.payload.object) {
        if (m.first == "values" && m.second.kind == json::kind::array)
            listed += m.second.payload.array.size();
    }
    std::vector<pixel_argb_float> values;
    // An edge of 256 with ten listed entries reserves ten places, not 16777216.
    values.reserve(std::min(wanted, listed));
    auto component = [](const json::value& v) { return v.kind == json::kind::real ? float(v.payload.real) : 0.0f; };
    bool too_many = false;
    // Several "values" arrays are joined in file order. A skipped entry moves the later ones up,
    // but the total then falls short: edge 2 with eight entries, one of them malformed, gives 7
    // instead of 8 and is refused.
    for (const json::member& m : document.payload.object) {
        if (m.first != "values" || m.second.kind != json::kind::array)
            continue;
        for (const json::value& e : m.second.payload.array) {
            if (e.kind != json::kind::array || e.payload.array.size() != 4)
                continue;
            // Tested before adding, so for edge 2 the eighth entry still fits and a ninth
            // well-formed one sets the flag.
            if (values.size() == wanted) {   // the count is wrong whatever follows
                too_many = true;
                break;
            }
            const json::array& c = e.payload.array;
            pixel_argb_float entry;
            entry.r = component(c[0]);
            entry.g = component(c[1]);
            entry.b = component(c[2]);
            entry.a = component(c[3]);
            values.push_back(entry);
        }
        if (too_many)
            break;
    }
    // The flag is needed beside the count, because reading stops with exactly the wanted number
    // held even when the file has more.
    if (too_many || values.size() != wanted) {
        const QString held = too_many ? QStringLiteral("more") : QString::number(values.size());
        const QString full = edge == 256 ? QStringLiteral(" or \"values_full\" as a base64 PNG of 4096 x 4096 ARGB pixels")
                                         : QString();
        warn(Q_FUNC_INFO, path,
             QString("edge %1 needs %2 entries%3, the file holds %4").arg(edge).arg(wanted).arg(full, held));
        return;
    }
    table.title = std::move(title);
    table.edge_length = int(edge);
    table.values = std::move(values);
}

} // namespace zo
