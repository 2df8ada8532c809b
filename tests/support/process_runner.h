#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace zo_test {

struct process_result {
    bool started = false;
    bool finished = false;             // false: killed after the time-out
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (killing it after timeout_ms) and collects both streams.
process_result run_process(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, int timeout_ms = 30000);

} // namespace zo_test
