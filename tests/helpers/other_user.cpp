/*
 * Forks a child that gives up root before running the body, then turns its wait status into a
 * result, with one reserved exit code marking a failed switch.
 */
#include "tests/helpers/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A body must not return this value, since the parent reads it as a failed switch.
constexpr int kCannotChange = 77;
}

std::optional<int> RunAsUser(uid_t user, const std::function<int()>& body) {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        // The user changes last, because setgroups and setgid need the privilege that setuid gives
        // up.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
            ::_exit(kCannotChange);
        }
        // Changing the user made this process undumpable, which hides its own /proc entries.
        ::prctl(PR_SET_DUMPABLE, 1);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return std::nullopt;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    if (WEXITSTATUS(status) == kCannotChange) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

uid_t UnusedUid() {
    uid_t uid = 61000;
    while (::getpwuid(uid) != nullptr) {
        ++uid;
    }
    return uid;
}
