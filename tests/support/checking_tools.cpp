/*
 * Finds external tools on the search path and runs them through run_process in an environment
 * built on the private home.
 */
#include "support/checking_tools.h"

#include "support/test_env.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace zo_test {

QString checking_tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    // Not fatal, so the caller continues with the empty path.
    EXPECT_FALSE(path.isEmpty()) << name << " is not installed (scripts/install.sh installs it)";
    return path;
}

process_result run_checking_tool(const QString& program, const QStringList& arguments)
{
    return run_process(program, arguments, child_environment(private_home()), 60000);
}

} // namespace zo_test
