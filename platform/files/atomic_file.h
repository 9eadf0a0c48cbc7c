// Writing a whole file so that its name never holds a part of it: the bytes go to a new
// file in the same folder, which then takes the name in one step.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Where the bytes are written before they take the name. Unnamed: a file of no name in the
// folder (O_TMPFILE), linked in once whole, so that a save killed half way leaves nothing;
// where the file system cannot make one, a named temporary file as below. Named: a file of
// a new random name beside the target, no longer than the target's own name.
enum class TemporaryFile { Unnamed, Named };

// Writes the contents under path. Only a name that is absent or holds a regular file is
// written: anything else (a symbolic link, a directory, a FIFO, a device, a socket) is
// refused and left as it is. On failure returns false with the reason for a person in *why
// ("Permission denied", "it is a symbolic link to /x, not a regular file; ..."), leaving
// whatever the name held before as it was, and nothing else behind. The file gets the
// permissions less the umask: anyone's by default, like any file the user makes; 0600 for
// its owner alone. The permissions of a file written over are not kept.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* why,
                         mode_t permissions = 0666,
                         TemporaryFile temporary = TemporaryFile::Unnamed);
