// Reading files that a person names: the name may hold anything (a FIFO that no one writes,
// a terminal, a device, a folder), so opening it never waits, never takes a terminal for
// this program's own, and nothing is read from it until it is known to be a regular file.
#pragma once

#include <cstdint>
#include <string>

// Opens path for reading: a descriptor (close-on-exec, reads block as usual) of a regular
// file, with its size in *size; or -1 with the reason for a person in *why, which names the
// file ("cannot open x: it is a FIFO (named pipe), not a regular file").
int OpenFileToRead(const std::string& path, std::uint64_t* size, std::string* why);
