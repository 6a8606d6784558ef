// Number parsing and formatting, and the CRC-32 of a text.
#ifndef BUNDOR_SUPPORT_NUMBERS_H_
#define BUNDOR_SUPPORT_NUMBERS_H_

#include <cstdint>
#include <string>

namespace bundor {

// Parses: leading spaces, an optional "+" or "-", then "$" and one to eight
// hexadecimal digits, or decimal digits that fit a signed 32-bit number.
// Nothing may follow. The empty text gives 0 with success. On failure the
// value is 0 and the result false.
bool ParseInt(const std::string& text, int32_t* value);
// As ParseInt, keeping the low 8 bits.
bool ParseByte(const std::string& text, uint8_t* value);
// True when the text follows the number syntax; false for the empty text.
bool IsInteger(const std::string& text);

// Decimal, with a leading "-" for negative numbers.
std::string IntToText(int64_t value);
// Decimal with "," between groups of three digits: 1234567 -> 1,234,567.
std::string IntToTextGrouped(int64_t value);

// Upper-case hexadecimal: 4 digits, 3 digits of the low 12 bits, 8 digits.
std::string HexWord(uint16_t value);
std::string Hex3(uint16_t value);
// At least 3 upper-case hexadecimal digits of the whole value, never cut
// (the zone suffix as mailers read it: 0x1001 gives "1001").
std::string HexAtLeast3(uint16_t value);
std::string HexLong(uint32_t value);
// Exactly 8 lower-case hexadecimal digits.
std::string HexLongLower(uint32_t value);

// CRC-32 (reflected polynomial 0xEDB88320) with start value 0xFFFFFFFF and
// no final inversion: "" gives 0xFFFFFFFF, "abc" gives 0xCADBBE3D.
uint32_t Crc32Text(const std::string& text);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_NUMBERS_H_
