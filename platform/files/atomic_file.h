// Writing a whole file so that its name never holds a part of it: the bytes go to a new
// file beside it, which then takes the name in one step.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Writes the contents under path, replacing what was there. On failure returns false with
// the reason for a person in *why ("Permission denied", ...), and leaves whatever the name
// held before as it was, and nothing else behind. The file gets the permissions less the
// umask: anyone's by default, like any file the user makes; 0600 for its owner alone.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* why,
                         mode_t permissions = 0666);
