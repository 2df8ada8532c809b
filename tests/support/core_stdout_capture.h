#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace zo_test {

// Sends std::cout into a string while the object lives (the toolkit's diagnostics, timing lines
// and probe lines go there).
class stdout_capture {
public:
    stdout_capture() : old(std::cout.rdbuf(text.rdbuf())) {}
    ~stdout_capture() { std::cout.rdbuf(old); }
    stdout_capture(const stdout_capture&) = delete;
    stdout_capture& operator=(const stdout_capture&) = delete;

    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* old;
};

} // namespace zo_test
