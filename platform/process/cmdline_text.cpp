/*
 * Makes argument bytes readable: ls\0-l\0 loses its last NUL and becomes "ls -l".
 */
#include "platform/process/cmdline_text.h"

#include <algorithm>

std::string CommandLineText(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.remove_suffix(1);
    }
    std::string text(bytes);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}
