#include "zo/exif/exiftool_reply_buffer.h"

namespace zo {

void exiftool_reply_buffer::expect(int id)
{
    marker_ = "{ready" + QByteArray::number(id) + '}';
    scan_from_ = 0;
}

void exiftool_reply_buffer::forget()
{
    marker_.clear();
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

bool exiftool_reply_buffer::take_reply(QByteArray& reply)
{
    if (marker_.isEmpty())
        return false;
    int from = scan_from_;
    for (;;) {
        const int at = output_.indexOf(marker_, from);
        if (at < 0) {
            // The marker may still be arriving: the next search starts where it could begin.
            scan_from_ = qMax(from, output_.size() - marker_.size() + 1);
            return false;
        }
        const int end = at + marker_.size();
        if (at > 0 && output_[at - 1] != '\n') {
            from = at + 1;
            continue;
        }
        int line_end = -1;
        if (end < output_.size() && output_[end] == '\n')
            line_end = end + 1;
        else if (end + 1 < output_.size() && output_[end] == '\r' && output_[end + 1] == '\n')
            line_end = end + 2;
        else if (end == output_.size() || (end + 1 == output_.size() && output_[end] == '\r')) {
            scan_from_ = at;   // the line end has not arrived yet
            return false;
        }
        if (line_end < 0) {
            from = at + 1;
            continue;
        }
        reply = output_.left(at);
        output_.remove(0, line_end);
        forget();
        return true;
    }
}

} // namespace zo
