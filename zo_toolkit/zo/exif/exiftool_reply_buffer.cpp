/*
 * Collects output bytes and cuts one command's reply out of them. expect() sets the end lines to
 * look for, append() adds bytes as they arrive, and take_reply() searches for those lines in
 * order. A successful take disarms the buffer, so the next reply needs a new expect().
 */
#include "zo/exif/exiftool_reply_buffer.h"

namespace zo {

void exiftool_reply_buffer::expect(int id, const QByteArray& seal)
{
    end_lines_.clear();
    if (!seal.isEmpty())
        end_lines_.append(seal);
    end_lines_.append("{ready" + QByteArray::number(id) + '}');
    // Bytes already buffered were never searched for these end lines.
    scan_from_ = 0;
}

void exiftool_reply_buffer::forget()
{
    end_lines_.clear();
    scan_from_ = 0;
}

void exiftool_reply_buffer::append(const QByteArray& bytes)
{
    output_.append(bytes);
}

void exiftool_reply_buffer::clear()
{
    output_.clear();
    scan_from_ = 0;
}

// A full match lies past at least one non-empty line, so 0 is free to mean "incomplete".
int exiftool_reply_buffer::match_end(int at) const
{
    const int size = output_.size();
    int pos = at;
    for (const QByteArray& line : end_lines_) {
        const int have = qMin(size - pos, line.size());
        if (output_.mid(pos, have) != line.left(have))
            return -1;
        if (have < line.size())
            return 0;
        pos += line.size();
        if (pos == size || (output_[pos] == '\r' && pos + 1 == size))
            return 0;   // the line end has not arrived yet
        if (output_[pos] == '\n')
            pos += 1;
        else if (output_[pos] == '\r' && output_[pos + 1] == '\n')
            pos += 2;
        else
            return -1;
    }
    return pos;
}

bool exiftool_reply_buffer::take_reply(QByteArray& reply)
{
    if (end_lines_.isEmpty())
        return false;
    const QByteArray& first = end_lines_.first();
    int from = scan_from_;
    for (;;) {
        const int at = output_.indexOf(first, from);
        // With 100 bytes buffered and a 10-byte first line, the next search starts at 91.
        if (at < 0) {
            // The end may still be arriving: the next search starts where it could begin.
            scan_from_ = qMax(from, output_.size() - first.size() + 1);
            return false;
        }
        if (at > 0 && output_[at - 1] != '\n') {
            from = at + 1;
            continue;
        }
        const int end = match_end(at);
        if (end == 0) {
            // Keeps the candidate, so the next call retests it with more bytes.
            scan_from_ = at;
            return false;
        }
        if (end < 0) {
            from = at + 1;
            continue;
        }
        reply = output_.left(at);
        output_.remove(0, end);
        // Also resets scan_from_, whose offset the removal made stale.
        forget();
        return true;
    }
}

} // namespace zo
