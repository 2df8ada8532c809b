#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace zo_test {

// Collects what std::cerr receives while it lives (the image libraries' messages, the colour
// transform reports).
class image_stderr_capture {
public:
    image_stderr_capture()
        : old_(std::cerr.rdbuf(err_.rdbuf()))
    {
    }
    ~image_stderr_capture() { std::cerr.rdbuf(old_); }
    image_stderr_capture(const image_stderr_capture&) = delete;
    image_stderr_capture& operator=(const image_stderr_capture&) = delete;

    std::string text() const { return err_.str(); }

private:
    std::ostringstream err_;
    std::streambuf* old_;
};

} // namespace zo_test
