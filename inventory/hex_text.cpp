/*
 * Converts between bytes and hexadecimal text and parses addresses written with 0x. Bytes are
 * written as lowercase digits, while reading accepts both cases, since every digit read goes
 * through HexDigit.
 */
#include "inventory/hex_text.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// An odd length is refused before anything is appended, but a bad digit is met on the way: "12zz"
// appends 0x12 and then returns false, so on failure out may have grown.
template <class Bytes> bool AppendBytes(std::string_view text, Bytes* out) {
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t k = 0; k < text.size(); k += 2) {
        const int high = HexDigit(text[k]);
        const int low = HexDigit(text[k + 1]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<typename Bytes::value_type>(high << 4 | low));
    }
    return true;
}

} // namespace

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string HexOfBytes(const std::uint8_t* bytes, std::size_t size) {
    std::string text(2 * size, '0');
    for (std::size_t k = 0; k < size; ++k) {
        text[2 * k] = kDigits[bytes[k] >> 4];
        text[2 * k + 1] = kDigits[bytes[k] & 15];
    }
    return text;
}

std::string HexOfBytes(std::string_view bytes) {
    return HexOfBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool AppendBytesOfHex(std::string_view text, std::string* out) {
    return AppendBytes(text, out);
}

bool AppendBytesOfHex(std::string_view text, std::vector<std::uint8_t>* out) {
    return AppendBytes(text, out);
}

bool ParseHexAddress(std::string_view text, ULONGLONG* address) {
    // Requires 1 to 16 digits after the prefix, so the shifts below cannot push a digit out of 64
    // bits. The result is stored only once every digit has passed.
    if (text.size() < 3 || text.size() > 18 || !text.starts_with("0x"))
        return false;
    ULONGLONG value = 0;
    for (const char c : text.substr(2)) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<ULONGLONG>(digit);
    }
    *address = value;
    return true;
}
