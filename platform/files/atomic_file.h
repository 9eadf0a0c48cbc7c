// Writing a whole file so that its name never holds a part of it: the bytes go to a new
// file beside it, which then takes the name in one step.
#pragma once

#include <string>
#include <string_view>

// Writes the contents under path, replacing what was there. On failure returns false with
// the reason for a person in *why ("Permission denied", ...), and leaves whatever the name
// held before as it was, and nothing else behind.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* why);
