/*
 * Formats addresses and byte counts through fixed stack buffers. AddressText hands over to
 * FullAddressText for a nonzero window base, and the two size functions differ in how they round
 * and pick a unit.
 */
#include "app/address_text.h"

#include <iterator>

#include <cstdio>

std::string FullAddressText(ULONGLONG address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(address));
    return text;
}

std::string AddressText(ULONGLONG window, DWORD offset) {
    if (window != 0)
        return FullAddressText(window + offset);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", offset);
    return text;
}

std::string SizeText(ULONGLONG bytes) {
    char text[32];
    // KB are rounded up, so 1 byte reads "1 KB" and 1048575 bytes read "1024 KB"; MB are rounded
    // to one decimal.
    if (bytes < (1 << 20))
        std::snprintf(text, sizeof text, "%llu KB",
                      static_cast<unsigned long long>((bytes + 1023) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string SpanText(ULONGLONG bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value >= 10 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}
