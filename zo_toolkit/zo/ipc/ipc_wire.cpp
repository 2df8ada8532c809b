#include "zo/ipc/ipc_wire.h"

#include <QIODevice>
#include <QStringList>

#include <cstring>

namespace zo::ipc_wire {
namespace {

// Qt marks a null string or byte array with this count.
constexpr quint32 null_count = 0xFFFFFFFFu;

// Variant type ids as QDataStream writes them (QMetaType's numbering).
enum variant_type : quint32 {
    type_invalid = 0,
    type_bool = 1,
    type_int = 2,
    type_uint = 3,
    type_longlong = 4,
    type_ulonglong = 5,
    type_double = 6,
    type_map = 8,
    type_list = 9,
    type_string = 10,
    type_string_list = 11,
    type_byte_array = 12,
};

// A cursor over bytes that are all there is. Every read checks the remaining size first.
class cursor {
public:
    cursor(const QByteArray& bytes) : data_(bytes.constData()), size_(bytes.size()) {}

    qint64 position() const { return pos_; }
    qint64 remaining() const { return size_ - pos_; }

    bool u8(quint8& v)
    {
        if (remaining() < 1)
            return false;
        v = static_cast<quint8>(data_[pos_++]);
        return true;
    }
    bool u16(quint16& v)
    {
        quint64 w = 0;
        if (!big_endian(2, w))
            return false;
        v = static_cast<quint16>(w);
        return true;
    }
    bool u32(quint32& v)
    {
        quint64 w = 0;
        if (!big_endian(4, w))
            return false;
        v = static_cast<quint32>(w);
        return true;
    }
    bool u64(quint64& v) { return big_endian(8, v); }

    // A string of `byte_count` bytes of UTF-16 code units; the count is already checked even
    // and within the remaining bytes.
    QString utf16(quint32 byte_count)
    {
        QString s(static_cast<int>(byte_count / 2), Qt::Uninitialized);
        QChar* out = s.data();
        for (quint32 i = 0; i < byte_count / 2; ++i) {
            quint16 unit = 0;
            u16(unit);
            out[i] = QChar(unit);
        }
        return s;
    }
    QByteArray take(quint32 byte_count)
    {
        QByteArray b(data_ + pos_, static_cast<int>(byte_count));
        pos_ += byte_count;
        return b;
    }

private:
    bool big_endian(int bytes, quint64& v)
    {
        if (remaining() < bytes)
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<quint8>(data_[pos_ + i]);
        pos_ += bytes;
        return true;
    }

    const char* data_;
    qint64 size_;
    qint64 pos_ = 0;
};

// The frame readers tell a count that the bytes do not reach yet (incomplete) from one that no
// frame may hold (corrupt). The cursor starts at the frame's first byte, so its position is
// the frame's size so far.
read_status read_counted(cursor& c, bool is_string, quint32& count)
{
    if (!c.u32(count))
        return read_status::incomplete;
    if (count == null_count)
        return read_status::complete;
    if (is_string && count % 2 != 0)
        return read_status::corrupt;
    if (c.position() + static_cast<qint64>(count) > max_frame_bytes)
        return read_status::corrupt;
    if (c.remaining() < static_cast<qint64>(count))
        return read_status::incomplete;
    return read_status::complete;
}

read_status read_string(cursor& c, QString& s)
{
    quint32 count = 0;
    const read_status st = read_counted(c, true, count);
    if (st == read_status::complete)
        s = count == null_count ? QString() : count == 0 ? QString(QLatin1String("")) : c.utf16(count);
    return st;
}

read_status read_bytes(cursor& c, QByteArray& b)
{
    quint32 count = 0;
    const read_status st = read_counted(c, false, count);
    if (st == read_status::complete)
        b = count == null_count ? QByteArray() : count == 0 ? QByteArray("") : c.take(count);
    return st;
}

// Inside a payload every byte is there: a count past the end is simply corrupt.
bool body_string(cursor& c, QString& s)
{
    return read_string(c, s) == read_status::complete;
}

bool body_bytes(cursor& c, QByteArray& b)
{
    return read_bytes(c, b) == read_status::complete;
}

// The smallest encoding of one element bounds an element count before anything is built:
// a variant is at least its type id and null flag, a string at least its count.
constexpr qint64 min_variant_bytes = 5;
constexpr qint64 min_string_bytes = 4;

// Reads one variant; on failure `why` tells the first reason, for the log line of the connection
// it closes. Nesting is checked before a container's count is read, so a deep value costs no
// more than `max_variant_depth` levels whatever the bytes claim.
struct variant_reader {
    explicit variant_reader(cursor& c) : c(c) {}

    bool value(QVariant& value, int depth)
    {
        quint32 type = 0;
        quint8 null_flag = 0;
        if (!c.u32(type) || !c.u8(null_flag))
            return cut_off();
        // The null flag travels with every value; Qt reads the value whatever it says.
        switch (type) {
        case type_invalid:
            value = QVariant();
            return true;
        case type_bool: {
            quint8 v = 0;
            if (!c.u8(v))
                return cut_off();
            value = QVariant(v != 0);
            return true;
        }
        case type_int:
        case type_uint: {
            quint32 v = 0;
            if (!c.u32(v))
                return cut_off();
            value = type == type_int ? QVariant(static_cast<qint32>(v)) : QVariant(v);
            return true;
        }
        case type_longlong:
        case type_ulonglong: {
            quint64 v = 0;
            if (!c.u64(v))
                return cut_off();
            value = type == type_longlong ? QVariant(static_cast<qint64>(v)) : QVariant(v);
            return true;
        }
        case type_double: {
            quint64 bits = 0;
            if (!c.u64(bits))
                return cut_off();
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            value = QVariant(d);
            return true;
        }
        case type_string: {
            QString s;
            if (!string(s))
                return false;
            value = QVariant(s);
            return true;
        }
        case type_byte_array: {
            QByteArray b;
            if (!body_bytes(c, b))
                return cut_off();
            value = QVariant(b);
            return true;
        }
        case type_string_list: {
            quint32 count = 0;
            if (!element_count(count, min_string_bytes))
                return false;
            QStringList list;
            for (quint32 i = 0; i < count; ++i) {
                QString s;
                if (!string(s))
                    return false;
                list.append(s);
            }
            value = QVariant(list);
            return true;
        }
        case type_list: {
            quint32 count = 0;
            if (!nested(depth) || !element_count(count, min_variant_bytes))
                return false;
            QVariantList list;
            for (quint32 i = 0; i < count; ++i) {
                QVariant v;
                if (!this->value(v, depth + 1))
                    return false;
                list.append(v);
            }
            value = QVariant(list);
            return true;
        }
        case type_map: {
            quint32 count = 0;
            if (!nested(depth) || !element_count(count, min_string_bytes + min_variant_bytes))
                return false;
            QVariantMap map;
            for (quint32 i = 0; i < count; ++i) {
                QString key;
                QVariant v;
                if (!string(key) || !this->value(v, depth + 1))
                    return false;
                // Qt keeps every entry of a repeated key and answers with the last: so does this.
                map.insert(key, v);
            }
            value = QVariant(map);
            return true;
        }
        default:
            return fail("a value of type " + QString::number(type) + ", which the channel does not carry");
        }
    }

    bool string(QString& s) { return body_string(c, s) || cut_off(); }
    // A container's element count, bounded by the bytes left before anything is built.
    bool element_count(quint32& count, qint64 min_element_bytes)
    {
        return (c.u32(count) && static_cast<qint64>(count) <= c.remaining() / min_element_bytes) || cut_off();
    }
    // Checked before a container's count is read.
    bool nested(int depth)
    {
        return depth < max_variant_depth ||
               fail("values nested more than " + QString::number(max_variant_depth) + " deep");
    }
    bool cut_off() { return fail(QStringLiteral("a count or value cut off or past the end of the payload")); }
    bool fail(const QString& reason)
    {
        if (why.isEmpty())
            why = reason;
        return false;
    }

    cursor& c;
    QString why;
};

QDataStream& prepared(QDataStream& s)
{
    s.setVersion(stream_version);
    s.setByteOrder(QDataStream::BigEndian);
    return s;
}

} // namespace

read_status read_command_frame(const QByteArray& bytes, command_frame& frame, qint64& consumed)
{
    cursor c(bytes);
    command_frame f;
    read_status st = read_string(c, f.tag);
    if (st != read_status::complete)
        return st;
    quint32 id = 0;
    if (!c.u32(id))
        return read_status::incomplete;
    f.id = static_cast<qint32>(id);
    st = read_bytes(c, f.payload);
    if (st != read_status::complete)
        return st;
    frame = std::move(f);
    consumed = c.position();
    return read_status::complete;
}

read_status read_call_frame(const QByteArray& bytes, call_frame& frame, qint64& consumed)
{
    cursor c(bytes);
    call_frame f;
    read_status st = read_string(c, f.function);
    if (st != read_status::complete)
        return st;
    st = read_bytes(c, f.args);
    if (st != read_status::complete)
        return st;
    frame = std::move(f);
    consumed = c.position();
    return read_status::complete;
}

bool decode_variant(const QByteArray& bytes, QVariant& value, QString* why)
{
    cursor c(bytes);
    variant_reader read(c);
    QVariant v;
    if (!read.value(v, 0)) {
        value = QVariant();
        if (why)
            *why = read.why;
        return false;
    }
    value = std::move(v);
    return true;
}

bool decode_command_payload(const QByteArray& payload, QString& command, QVariant& args, QString* why)
{
    cursor c(payload);
    variant_reader read(c);
    QString name;
    QVariant v;
    if (!read.string(name) || !read.value(v, 0)) {
        if (why)
            *why = read.why;
        return false;
    }
    command = std::move(name);
    args = std::move(v);
    return true;
}

QByteArray encode_variant(const QVariant& value)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    prepared(s) << value;
    return bytes;
}

QByteArray encode_command_payload(const QString& command, const QVariantMap& args)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    prepared(s) << command << QVariant(args);
    return bytes;
}

QByteArray encode_command_frame(const QString& tag, qint32 id, const QByteArray& payload)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    prepared(s) << tag << id << payload;
    return bytes;
}

QByteArray encode_call_frame(const QString& function, const QByteArray& args)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    prepared(s) << function << args;
    return bytes;
}

} // namespace zo::ipc_wire
