#pragma once

// The process-wide Qt message handler: every Qt log message becomes exactly one console line,
//   <prefix><formatted message>[ (<file>:<line>, <function>)]\n
// Debug, info and warning lines go to standard output, critical and fatal ones to standard
// error; one console lock keeps lines of different threads whole. The body is Qt's message
// pattern, set by start-up before the handler is installed.

#include <QString>
#include <QtGlobal>

class QMutex;

namespace zo {

// When true, every message that carries a source location gets the location suffix;
// when false only fatal messages do. Written by install_message_handler.
extern bool message_verbose;

// Installs message_handler (install == true) or puts Qt's default handler back (false).
// The verbose flag is stored either way.
void install_message_handler(bool install, bool verbose);

// The QtMessageHandler. Any thread.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The console lock, created on first use. Null once static destruction has destroyed it,
// so late messages at process exit are still written, unlocked.
QMutex* console_mutex();

// Shows the fatal-message box. Called by message_handler after the console line of a
// fatal message, on the application object's thread only and with the lock released.
// Core cannot show widgets, so the frame installs the presenter at start-up; with none
// installed a fatal message only gets its console line.
using fatal_presenter = void (*)(const QString& message);
void set_fatal_presenter(fatal_presenter presenter);

} // namespace zo
