/*
 * Writes a hit's address and context bytes as zero-padded lowercase hex.
 */
#include "app/hit_text.h"

#include <cstdio>

std::string HitAddressText(ULONGLONG address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(address));
    return text;
}

std::string HitContextText(const SearchHit& hit) {
    std::string text;
    for (BYTE byte : hit.context) {
        // Exactly holds a space, two digits and the terminator.
        char pair[4];
        std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : " %02x", byte);
        text += pair;
    }
    return text;
}
