/*
 * Picks a fixed phrase by file type, worded to follow "it is" in a refusal.
 */
#include "platform/files/file_kind.h"

std::string FileKindText(mode_t mode) {
    // The mask drops permission bits: 0100644 and 0100600 both give 0100000, S_IFREG.
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a directory";
    case S_IFIFO:
        return "a FIFO (named pipe)";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    // Any other type value still yields a phrase that fits the sentence.
    default:
        return "neither a file nor a folder";
    }
}
