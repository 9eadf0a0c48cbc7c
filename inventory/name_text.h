// Names from the system (file paths, mapping names, program names) as text. The kernel keeps
// a name as bytes, any byte but NUL, in no encoding of its own; most systems' names are UTF-8,
// but a name may hold bytes that are not, and control characters that would break the line
// it is shown in or drive the terminal it is printed on.
#pragma once

#include <string>
#include <string_view>

// The name as one line for a person (a window, a terminal): each control character written
// out, "\n", "\t", "\r", and "\xNN" for the others (C0, DEL, and each byte of a C1 control in
// UTF-8, U+0080 to U+009F); each byte that is not part of a UTF-8 character as "\xNN"; every
// other character as it is.
std::string PrintableName(std::string_view name);
// The same, added to the end of shown.
void AppendPrintableName(std::string& shown, std::string_view name);

// Whether the name is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): what JSON can hold as it is.
bool IsUtf8(std::string_view name);
