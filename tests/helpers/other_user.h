// Running a piece of a test as another, unprivileged user: in a forked child that gives up
// root, so that the kernel's rules for other users' processes apply to it.
#pragma once

#include <functional>
#include <optional>
#include <sys/types.h>

// Runs body in a child as user (and its group), readable (dumpable) as such a process is by
// default, and gives the child's exit status: body's result, or 128 + a signal's number.
// Nothing when this process cannot change its user (it is not root, or may not fork).
std::optional<int> RunAsUser(uid_t user, const std::function<int()>& body);

// A user id that no account of this machine has.
uid_t UnusedUid();
