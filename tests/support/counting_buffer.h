#pragma once

#include <QBuffer>

namespace zo_test {

// Counts the reads that reach the bytes: on the loader's unbuffered files, each would be a
// system call.
class counting_buffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    int reads = 0;

protected:
    qint64 readData(char* data, qint64 size) override
    {
        ++reads;
        return QBuffer::readData(data, size);
    }
};

} // namespace zo_test
