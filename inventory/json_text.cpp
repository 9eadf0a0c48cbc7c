#include "inventory/json_text.h"

#include "inventory/hex_text.h"
#include "inventory/name_text.h"

void PutJsonText(nlohmann::json& object, const std::string& key, const std::string& text) {
    object[key] = text;
    if (!IsUtf8(text)) {
        object[key + "_hex"] = HexOfBytes(text);
    }
}
