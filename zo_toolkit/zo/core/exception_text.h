#pragma once

#include <QString>

namespace zo {

// Inside a catch block: the text of the exception being handled. The assertion throws a
// std::string, zo::exception and the standard ones carry what(); anything else is named only.
QString current_exception_text();

} // namespace zo
