#include "app/hit_text.h"

#include <cstdio>

#include "app/address_text.h"

std::string HitAddressText(ULONGLONG address) {
    return FullAddressText(address);
}

std::string HitContextText(const SearchHit& hit) {
    std::string text;
    for (BYTE byte : hit.context) {
        char pair[4];
        std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : " %02x", byte);
        text += pair;
    }
    return text;
}
