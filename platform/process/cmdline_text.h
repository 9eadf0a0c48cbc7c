// A process's command line, from the bytes of /proc/<pid>/cmdline, as one text.
#pragma once

#include <string>
#include <string_view>

// The arguments joined by spaces: the NUL after each argument becomes a space and the last one
// goes. A process may have written anything over its arguments, so the text keeps every
// other byte as it is; "" for an empty entry.
std::string CommandLineText(std::string_view bytes);
