/*
 * Turns a search hit's parts into display text, leaving addresses, names and sizes to shared
 * helpers and building only the hex context here.
 */
#include "app/hit_text.h"

#include <cstdio>

#include "app/address_text.h"
#include "inventory/name_text.h"

std::string HitAddressText(ULONGLONG address) {
    return FullAddressText(address);
}

std::string HitRegionText(const SearchHit& hit) {
    return PrintableName(hit.region);
}

std::string HitContextText(const SearchHit& hit) {
    std::string text;
    for (std::size_t i = 0; i < hit.context.size(); ++i) {
        char pair[4] = "??";
        if (i < hit.contextRead.size() && hit.contextRead[i])
            std::snprintf(pair, sizeof pair, "%02x", hit.context[i]);
        if (i != 0)
            text += ' ';
        text += pair;
    }
    return text;
}

std::string UnreadableText(ULONGLONG bytes) {
    return SizeText(bytes) + " could not be read";
}
