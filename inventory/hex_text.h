// Hexadecimal text as the files and exports write it: bytes as two lower-case digits each,
// and addresses as "0x" and their digits. Reading takes digits of either case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);

// The bytes exactly, two lower-case digits a byte: "2f746d702f78ff" for "/tmp/x" and 0xff.
std::string HexOfBytes(std::string_view bytes);
std::string HexOfBytes(const std::uint8_t* bytes, std::size_t size);

// Appends the bytes that text writes two digits a byte; false when it has an odd number of
// characters or one that is no digit (what was appended before is kept).
bool AppendBytesOfHex(std::string_view text, std::string* out);
bool AppendBytesOfHex(std::string_view text, std::vector<std::uint8_t>* out);

// "0x" and 1 to 16 digits, whole: the address they write.
bool ParseHexAddress(std::string_view text, ULONGLONG* address);
