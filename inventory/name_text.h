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

// The name as valid UTF-8 that gives its exact bytes back (for CSV and JSON): a name that is
// UTF-8 stays as it is, each byte that is not part of a UTF-8 character becomes "\xNN" (two
// lower-case hexadecimal digits), and a backslash that would otherwise read as the start of
// "\xNN" or "\\" is doubled. Control characters stay: the formats have their own ways to hold
// them.
std::string UnicodeName(std::string_view name);

// The bytes of a name from UnicodeName's text: "\\" is one backslash, "\xNN" the byte NN,
// everything else itself.
std::string NameFromUnicode(std::string_view text);
