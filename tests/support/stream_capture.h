#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace zo_test {

// Collects what a standard stream receives while the object lives: std::cout carries the
// toolkit's diagnostics, timing and probe lines; std::cerr the image libraries' messages.
class stream_capture {
public:
    explicit stream_capture(std::ostream& stream)
        : stream_(stream)
        , old_(stream.rdbuf(text_.rdbuf()))
    {
    }
    ~stream_capture() { stream_.rdbuf(old_); }
    stream_capture(const stream_capture&) = delete;
    stream_capture& operator=(const stream_capture&) = delete;

    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::ostream& stream_;
    std::streambuf* old_;
};

struct stdout_capture : stream_capture {
    stdout_capture() : stream_capture(std::cout) {}
};

struct image_stderr_capture : stream_capture {
    image_stderr_capture() : stream_capture(std::cerr) {}
};

} // namespace zo_test
