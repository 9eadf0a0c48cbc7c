// Names from the system (file paths, mapping names) as one line of text: a path may hold
// any byte but '/' and NUL, and a newline or another control character in it would break
// the line it is shown in.
#pragma once

#include <string>
#include <string_view>

// The name with each control character written out: "\n", "\t", "\r", other ones as
// "\xNN"; every other byte as it is.
std::string PrintableName(std::string_view name);
