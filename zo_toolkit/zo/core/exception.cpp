/*
 * Keeps the text for what() and prints it when constructed from text; copying prints nothing more.
 */
#include "zo/core/exception.h"

#include <iostream>

namespace zo {

exception::exception(const std::string& text)
    : message(text)
{
    std::cerr << message << std::endl;
    std::cerr.flush();
}

exception::~exception() = default;

const char* exception::what() const noexcept
{
    return message.c_str();
}

} // namespace zo
