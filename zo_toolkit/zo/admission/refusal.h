#pragma once

// How every check of this folder refuses a file: one warning line, "<function> refuses to load
// <name>: <why>", and false for the caller to return.

#include <QString>

namespace zo {

// Logs the refusal and returns false. `why` says what the file claims and why that can't be
// decoded; it starts in lower case ("its TIFF header claims ...").
bool refuse(const char* function, const QString& name, const QString& why);

} // namespace zo
