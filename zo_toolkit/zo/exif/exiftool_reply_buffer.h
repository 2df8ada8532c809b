#pragma once

#include <QByteArray>
#include <QList>

namespace zo {

// Standard output of the ExifTool process, gathered until the ready line of the command in
// flight ends its reply. A ready line is "{ready<id>}" followed by "\n" or "\r\n" (ExifTool
// on Linux writes the former), and counts only at the start of the output or right after a
// line feed, so a tag value ending in the same text cannot cut a reply short: with "-args"
// ExifTool turns line breaks inside values into dots, so a value never starts a line.
// Other output is printed raw (the name of each file of a folder), and the command numbers are
// easy to guess, so the command may have ExifTool print a seal line no file can know just
// before its ready line; the reply then ends only at the seal followed by the ready line.
// One thread only (the I/O thread).
class exiftool_reply_buffer {
public:
    // The command `id` is in flight from now on; what is buffered stays and begins its reply.
    // seal: the line that comes right before the ready line; empty for none.
    void expect(int id, const QByteArray& seal = QByteArray());
    // No command is in flight; nothing can be taken until the next expect().
    void forget();
    [[nodiscard]] bool is_expecting() const { return !end_lines_.isEmpty(); }

    void append(const QByteArray& bytes);
    // When the expected ready line is complete: moves everything before it into `reply`, drops
    // the ready line, keeps what follows it, and stops expecting. Otherwise false.
    [[nodiscard]] bool take_reply(QByteArray& reply);

    [[nodiscard]] const QByteArray& pending() const { return output_; }
    void clear();

private:
    // Whether the end lines match at `at`: the position after them, 0 when the bytes so far
    // match but end too soon, -1 when they differ.
    [[nodiscard]] int match_end(int at) const;

    QByteArray output_;
    QList<QByteArray> end_lines_;   // [seal,] "{ready<id>}"; empty while nothing is in flight
    int scan_from_ = 0;   // where the last search stopped short: earlier bytes hold no match
};

} // namespace zo
