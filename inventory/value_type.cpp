#include "inventory/value_type.h"

#include "inventory/hex_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::uint64_t LoadBits(const ValueType& type, const std::uint8_t* bytes) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < type.size; ++k) {
        const std::size_t from = type.bigEndian ? k : type.size - 1 - k;
        bits = bits << 8 | bytes[from];
    }
    return bits;
}

void StoreBits(const ValueType& type, std::uint64_t bits, std::uint8_t* bytes) {
    for (std::size_t k = 0; k < type.size; ++k) {
        const std::size_t to = type.bigEndian ? type.size - 1 - k : k;
        bytes[to] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

ValueNumber ReadValue(const ValueType& type, const std::uint8_t* bytes) {
    ValueNumber number;
    if (!type.IsNumber() || type.size == 0 || type.size > 8)
        return number;
    const std::uint64_t bits = LoadBits(type, bytes);
    number.u = bits;
    const unsigned shift = 64 - 8 * static_cast<unsigned>(type.size);
    number.s = static_cast<std::int64_t>(bits << shift) >> shift;
    if (type.kind == ValueKind::Float) {
        number.f = type.size == 4
                       ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)))
                       : std::bit_cast<double>(bits);
    } else {
        number.f = type.kind == ValueKind::Signed ? static_cast<double>(number.s)
                                                  : static_cast<double>(number.u);
    }
    return number;
}

void WriteInteger(const ValueType& type, std::uint64_t bits, std::uint8_t* bytes) {
    StoreBits(type, bits, bytes);
}

void WriteFloat(const ValueType& type, double value, std::uint8_t* bytes) {
    const std::uint64_t bits = type.size == 4
                                   ? std::bit_cast<std::uint32_t>(static_cast<float>(value))
                                   : std::bit_cast<std::uint64_t>(value);
    StoreBits(type, bits, bytes);
}

std::string ValueText(const ValueType& type, const std::uint8_t* bytes) {
    const ValueNumber number = ReadValue(type, bytes);
    char text[40];
    switch (type.kind) {
    case ValueKind::Signed:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number.s));
        return text;
    case ValueKind::Unsigned:
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(number.u));
        return text;
    case ValueKind::Float:
        // As few digits as give the same value back.
        std::snprintf(text, sizeof text, type.size == 4 ? "%.9g" : "%.17g", number.f);
        for (int digits = 1; digits <= 17; ++digits) {
            char shorter[40];
            std::snprintf(shorter, sizeof shorter, "%.*g", digits, number.f);
            const double back = std::strtod(shorter, nullptr);
            if ((type.size == 4 && static_cast<float>(back) == static_cast<float>(number.f)) ||
                back == number.f) {
                return shorter;
            }
        }
        return text;
    case ValueKind::Bytes:
        break;
    }
    return HexOfBytes(bytes, type.size);
}

std::string ValueTypeName(const ValueType& type) {
    if (type.kind == ValueKind::Bytes)
        return "bytes" + std::to_string(type.size);
    const char letter = type.kind == ValueKind::Signed     ? 'i'
                        : type.kind == ValueKind::Unsigned ? 'u'
                                                           : 'f';
    std::string name = letter + std::to_string(type.size * 8);
    if (type.size > 1)
        name += type.bigEndian ? "be" : "le";
    return name;
}

std::optional<ValueType> ValueTypeNamed(std::string_view name) {
    if (name.starts_with("bytes")) {
        std::size_t size = 0;
        const std::string_view digits = name.substr(5);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
            size == 0 || size > 4096 || digits.front() == '0')
            return std::nullopt;
        return ValueType{ValueKind::Bytes, size, false};
    }
    for (const ValueKind kind : {ValueKind::Signed, ValueKind::Unsigned, ValueKind::Float}) {
        for (const std::size_t size : {1, 2, 4, 8}) {
            if (kind == ValueKind::Float && size < 4)
                continue;
            for (const bool big : {false, true}) {
                const ValueType type{kind, size, big && size > 1};
                if (ValueTypeName(type) == name)
                    return type;
            }
        }
    }
    return std::nullopt;
}

std::size_t NaturalAlignment(const ValueType& type) {
    return type.IsNumber() ? type.size : 1;
}

std::string ParseNumber(const ValueType& type, std::string_view text, ValueNumber* number) {
    *number = {};
    if (text.empty())
        return "the value is empty";
    if (type.kind == ValueKind::Float) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
            return Quoted(text) + " is not a number; write it as 12, -0.5 or 1e-3";
        number->f = value;
        return "";
    }
    const bool negative = text.starts_with('-');
    std::string_view digits = negative ? text.substr(1) : text;
    const bool hex = digits.starts_with("0x") || digits.starts_with("0X");
    if (hex)
        digits.remove_prefix(2);
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc{} && error != std::errc::result_out_of_range))
        return Quoted(text) + " is not a number; write it in decimal or as 0x and hex digits";
    const unsigned bits = 8 * static_cast<unsigned>(type.size);
    const std::uint64_t most = bits == 64 ? ~0ull : (1ull << bits) - 1;
    const std::uint64_t mostNegative = 1ull << (bits - 1);
    const std::string fits = " does not fit in " + std::to_string(bits) + " bits";
    if (error == std::errc::result_out_of_range || (!negative && magnitude > most))
        return Quoted(text) + fits;
    if (negative && type.kind == ValueKind::Unsigned)
        return Quoted(text) + " is below 0, and the value is unsigned";
    if (negative && magnitude > mostNegative)
        return Quoted(text) + fits;
    const std::uint64_t value = (negative ? 0 - magnitude : magnitude) & most;
    std::uint8_t bytes[8] = {};
    WriteInteger(type, value, bytes);
    *number = ReadValue(type, bytes);
    return "";
}

double HalfLastDigit(std::string_view text) {
    int exponent = 0;
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        const std::size_t from = e + 1 < text.size() && text[e + 1] == '+' ? e + 2 : e + 1;
        std::from_chars(text.data() + from, text.data() + text.size(), exponent);
        text = text.substr(0, e);
    }
    if (const std::size_t point = text.find('.'); point != std::string_view::npos)
        exponent -= static_cast<int>(text.size() - point - 1);
    return 0.5 * std::pow(10.0, exponent);
}
