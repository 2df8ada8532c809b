#pragma once

// Writes a QString to a standard stream as its UTF-8 bytes, in one unformatted insertion.
// Declared in the global namespace, beside QString, so argument-dependent lookup finds it from
// every namespace.

#include <QByteArray>
#include <QString>

#include <ostream>

inline std::ostream& operator<<(std::ostream& stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return stream.write(bytes.constData(), bytes.size());
}
