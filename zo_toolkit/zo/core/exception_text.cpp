/*
 * Rethrows the exception being handled to sort it by type; with none being handled, the bare throw
 * ends in std::terminate.
 */
#include "zo/core/exception_text.h"

#include <exception>
#include <string>

namespace zo {

QString current_exception_text()
{
    try {
        throw;
    } catch (const std::string& text) {
        return QString::fromStdString(text).trimmed();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

} // namespace zo
