// The type of the values a search finds and a narrowing compares: raw bytes (text, hex), an
// integer of 1, 2, 4 or 8 bytes, signed or not, or a 4- or 8-byte IEEE float, each in either
// byte order; how such a value is read from its bytes, written for a person, and named in a
// file of hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ValueKind { Bytes, Signed, Unsigned, Float };

struct ValueType {
    ValueKind kind = ValueKind::Bytes;
    std::size_t size = 0; // bytes of one value
    bool bigEndian = false;

    bool IsNumber() const { return kind != ValueKind::Bytes; }
    bool operator==(const ValueType&) const = default;
};

// A number read from a value's bytes, in the type's own terms.
struct ValueNumber {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double f = 0;
};

// The value at bytes (type.size of them). A Bytes type gives nothing of use.
ValueNumber ReadValue(const ValueType& type, const std::uint8_t* bytes);

// The value's bytes in the type's order: of the number as an integer of that width (its low
// bits), or as a float of that size.
void WriteInteger(const ValueType& type, std::uint64_t bits, std::uint8_t* bytes);
void WriteFloat(const ValueType& type, double value, std::uint8_t* bytes);

// How the value reads for a person: "-12", "4294967295", "3.25", and for bytes their hex.
std::string ValueText(const ValueType& type, const std::uint8_t* bytes);

// The type's name in a file of hits and in messages: "i8", "u16le", "i32be", "f32le",
// "f64be", and "bytes" with the size after it ("bytes12"); nothing for a name that is none.
std::string ValueTypeName(const ValueType& type);
std::optional<ValueType> ValueTypeNamed(std::string_view name);

// Whether the value's bytes lie at natural alignment for the type: floats and integers at a
// multiple of their size, bytes anywhere.
std::size_t NaturalAlignment(const ValueType& type);

// A number as typed for a value of the type: decimal with a sign or 0x hexadecimal for an
// integer (refused when it does not fit; a signed type also takes what fits unsigned, as its
// bits), a decimal or exponent form for a float. The reason it cannot be used, or "".
std::string ParseNumber(const ValueType& type, std::string_view text, ValueNumber* number);

// Half a unit of the last digit of a decimal number as typed: 0.005 for "2.50", 0.5 for
// "100", 5e-4 for "1.5e-3". How far a float read from memory may be from the one typed.
double HalfLastDigit(std::string_view text);
