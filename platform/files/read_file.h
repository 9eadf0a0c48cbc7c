// Reading files that a person names: the name may hold anything (a FIFO that no one writes,
// a terminal, a device whose opening has effects, a folder), so nothing is read from it
// until it is known to be a regular file, and opening it never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Opens path for reading: a descriptor (close-on-exec, reads block as usual) of a regular
// file, with its size in *size; or -1 with the reason for a person in *why, which names the
// file ("cannot open x: it is a FIFO (named pipe), not a regular file").
int OpenFileToRead(const std::string& path, std::uint64_t* size, std::string* why);

// The whole of the regular file at path, refusing one larger than limit bytes as too large
// to be what ("a snapshot"); false with why, which names the file. A file that shrinks
// while it is read is given as it then is.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string_view what,
                   std::string* bytes, std::string* why);
