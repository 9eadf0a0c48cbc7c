#include "app/hit_text.h"

#include <cstdio>

#include "inventory/name_text.h"

std::string HitAddressText(ULONGLONG address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(address));
    return text;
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

std::string SearchedBytesText(ULONGLONG bytes) {
    char text[32];
    if (bytes < (1 << 20))
        std::snprintf(text, sizeof text, "%llu KB",
                      static_cast<unsigned long long>((bytes + 1023) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string UnreadableText(ULONGLONG bytes) {
    return SearchedBytesText(bytes) + " could not be read";
}
