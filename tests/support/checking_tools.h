#pragma once

// Programs from the install script that read what the program wrote (ffmpeg, ociochecklut, ...).

#include "support/process_runner.h"

#include <QString>
#include <QStringList>

namespace zo_test {

// The program's path. A missing one fails the calling test (the install script provides it)
// rather than skipping it, and gives an empty path.
QString checking_tool(const char* name);

// Runs it to its end (60 s at most) with the private home as HOME.
process_result run_checking_tool(const QString& program, const QStringList& arguments);

} // namespace zo_test
