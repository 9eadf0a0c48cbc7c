// Names in JSON: a name is any bytes, and JSON holds only UTF-8 text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Puts text under key: as it is when it is UTF-8, else shown with U+FFFD for each byte that
// does not decode (dump() with the replace handler puts it in) and exactly, in hexadecimal,
// under the key with "_hex" after it.
void PutJsonText(nlohmann::json& object, const std::string& key, const std::string& text);
