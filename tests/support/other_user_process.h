#pragma once

// A QProcess whose child runs as the second user of the checks "as another user": uid 65534
// (nobody), in the groups nogroup and users. Only root may switch; callers skip otherwise, and
// where the user does not exist (has_other_user).

#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace zo_test {

constexpr uid_t other_uid = 65534;
constexpr gid_t other_gid = 65534;
constexpr gid_t other_second_gid = 100;   // "users", a second group of the child's

inline bool has_other_user()
{
    return ::getpwuid(other_uid) != nullptr;
}

class other_user_process : public QProcess {
protected:
    void setupChildProcess() override
    {
        // Runs between fork and exec: only async-signal-safe calls.
        const gid_t groups[] = {other_gid, other_second_gid};
        if (::setgroups(2, groups) != 0 || ::setgid(other_gid) != 0 || ::setuid(other_uid) != 0)
            ::_exit(126);
    }
};

} // namespace zo_test
