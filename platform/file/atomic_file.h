// Writing a whole file so that its name holds either the old file or the whole new one,
// never a part: the bytes go to a temporary file beside it, which is then renamed.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Writes size bytes to path with the permissions mode (taken as given: the temporary file
// is made by mkstemp, which the umask does not widen). False with error
// saying why ("cannot create /a/b.XXXXXX: Permission denied"), and nothing left behind.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, mode_t mode,
                         std::string* error);

// Reads the whole file at path into bytes, refusing files larger than limit. False with error
// saying why.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes,
                   std::string* error);
