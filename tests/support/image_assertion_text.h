#pragma once

#include <string>
#include <utility>

namespace zo_test {

// The thrown text of a failed toolkit assertion, or "" when nothing was thrown.
template <typename F>
std::string assertion_text(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const std::string& text) {
        return text;
    }
    return std::string();
}

} // namespace zo_test
