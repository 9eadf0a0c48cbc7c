// What a name holds, in words for a person, for refusing anything but a regular file.
#pragma once

#include <string>
#include <sys/stat.h>

// "a directory", "a FIFO (named pipe)", "a character device", "a block device", "a socket",
// "a symbolic link", "a regular file".
std::string FileKindText(mode_t mode);
