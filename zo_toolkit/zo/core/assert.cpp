/*
 * Builds the assertion's message piece by piece and throws the std::string itself, so a handler
 * for std::exception doesn't catch it.
 */
#include "zo/core/assert.h"

#include <string>

namespace zo {

void assert_check(bool ok, const char* file, int line, const char* function, const char* expression)
{
    if (ok)
        return;
    std::string text = "assert \"";
    text += expression;
    text += "\" failed at ";
    text += file;
    text += ':';
    text += std::to_string(line);
    text += " in ";
    text += function;
    text += '\n';
    throw text;
}

} // namespace zo
