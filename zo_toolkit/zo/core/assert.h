#pragma once

// The toolkit assertion, for programming errors (a broken precondition, a wrong pixel size).
// A failed check throws, by value, the std::string
//   assert "<expression>" failed at <file>:<line> in <function>\n
// Nothing in the toolkit catches it; the band runners carry it back to the calling thread.

namespace zo {

// Does nothing when ok is true; builds no text then.
void assert_check(bool ok, const char* file, int line, const char* function, const char* expression);

} // namespace zo

// Checks with this source file, line and full function signature. Where a text must stay fixed
// whatever the file's path, call zo::assert_check with the unit's own file label instead.
#define ZO_ASSERT(expr) ::zo::assert_check(static_cast<bool>(expr), __FILE__, __LINE__, __PRETTY_FUNCTION__, #expr)
