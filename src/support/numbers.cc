/*
 * Parses "$"-prefixed hexadecimal or decimal integers into 32-bit values, formats integers as
 * decimal with or without digit grouping and as fixed-width hexadecimal, and computes a
 * table-driven CRC-32 of a text. ParseInt, ParseByte and IsInteger all go through
 * ParseNumberSyntax, which skips spaces and a sign and then hands the rest to the hexadecimal or
 * the decimal digit parser. They differ only in how the empty text is treated and in what is kept
 * of the result. The hexadecimal formatters share HexDigits, and Crc32Text builds its 256-entry
 * table once, on its first call.
 */
#include "support/numbers.h"

#include <array>
#include <cstdint>

namespace bundor {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "$" is already consumed: one to eight hexadecimal digits and nothing else.
bool ParseHexDigits(const std::string& text, size_t pos, uint32_t* value) {
  // Everything from pos to the end must be digits; a lone "$" leaves 0 digits and "$123456789"
  // leaves 9, and both are rejected.
  size_t digits = text.size() - pos;
  if (digits < 1 || digits > 8) return false;
  uint32_t result = 0;
  for (; pos < text.size(); ++pos) {
    int digit = HexDigitValue(text[pos]);
    if (digit < 0) return false;
    // At most eight digits shift in exactly 32 bits, so nothing overflows: "$FFFFFFFF" gives
    // 0xFFFFFFFF, which is -1 once cast to int32_t.
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

// Decimal digits only; the magnitude must fit the signed 32-bit range of
// the sign in front of it.
bool ParseDecimalDigits(const std::string& text, size_t pos, bool negative,
                        uint32_t* value) {
  if (pos == text.size()) return false;
  // A minus sign allows one more than a plus sign, so "-2147483648" passes while "2147483648"
  // fails. Since the result never exceeds the limit before the next multiply, 64 bits cannot
  // overflow, and "99999999999999999999" is rejected at its eleventh digit.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t result = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
    if (result > limit) return false;
  }
  *value = static_cast<uint32_t>(result);
  return true;
}

// The number syntax:
//   number  = { " " } [ "+" | "-" ] ( "$" hex{1,8} | digit{1,} )
// Nothing may follow. The result is the 32-bit pattern of the value.
bool ParseNumberSyntax(const std::string& text, int32_t* value) {
  // Only spaces are skipped, so "\t1" fails, and a text of nothing but spaces finds no start and
  // fails.
  size_t pos = text.find_first_not_of(' ');
  if (pos == std::string::npos) return false;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  uint32_t magnitude = 0;
  // The bounds check sends a bare sign such as "-" to the decimal parser, which rejects it because
  // no digits are left.
  bool ok = pos < text.size() && text[pos] == '$'
                ? ParseHexDigits(text, pos + 1, &magnitude)
                : ParseDecimalDigits(text, pos, negative, &magnitude);
  if (!ok) return false;
  // Negation in unsigned arithmetic: -$80000000 and -2147483648 stay valid.
  uint32_t bits = negative ? 0u - magnitude : magnitude;
  *value = static_cast<int32_t>(bits);
  return true;
}

std::string HexDigits(uint32_t value, int count, const char* digits) {
  // Filled from the right, one nibble per place; bits beyond count*4 are dropped.
  std::string result(static_cast<size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i) {
    result[static_cast<size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return result;
}

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) {
      // One reflected shift-and-xor step per bit of the index byte.
      r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    table[i] = r;
  }
  return table;
}

}  // namespace

bool ParseInt(const std::string& text, int32_t* value) {
  *value = 0;
  // The empty text succeeds here, before ParseNumberSyntax, which would reject it; IsInteger does
  // not take this shortcut.
  if (text.empty()) return true;
  return ParseNumberSyntax(text, value);
}

bool ParseByte(const std::string& text, uint8_t* value) {
  int32_t full = 0;
  bool ok = ParseInt(text, &full);
  *value = static_cast<uint8_t>(static_cast<uint32_t>(full) & 0xFF);
  return ok;
}

bool IsInteger(const std::string& text) {
  int32_t ignored = 0;
  return !text.empty() && ParseNumberSyntax(text, &ignored);
}

std::string IntToText(int64_t value) { return std::to_string(value); }

std::string IntToTextGrouped(int64_t value) {
  const std::string digits = IntToText(value);
  std::string result;
  int taken = 0;
  // The sign is counted like a digit, so -100 builds "-,100": the digits 0,0,1 are taken, then a
  // comma, then "-".
  for (size_t i = digits.size(); i > 0; --i) {
    result.insert(result.begin(), digits[i - 1]);
    if (++taken % 3 == 0) result.insert(result.begin(), ',');
  }
  bool negative = !result.empty() && result[0] == '-';
  if (negative) result.erase(0, 1);
  // Removes the stray comma that is left in front when the digit count is a multiple of three:
  // "-,100" becomes "-100" and ",999" becomes "999".
  result.erase(0, result.find_first_not_of(','));
  return negative ? "-" + result : result;
}

std::string HexWord(uint16_t value) {
  return HexDigits(value, 4, kUpperDigits);
}

std::string Hex3(uint16_t value) {
  return HexDigits(value & 0x0FFFu, 3, kUpperDigits);
}

std::string HexAtLeast3(uint16_t value) {
  // Values up to 0xFFF get 3 digits, and larger ones get 4, so no digit is lost.
  return HexDigits(value, value > 0x0FFFu ? 4 : 3, kUpperDigits);
}

std::string HexLong(uint32_t value) {
  return HexWord(static_cast<uint16_t>(value >> 16)) +
         HexWord(static_cast<uint16_t>(value & 0xFFFFu));
}

std::string HexLongLower(uint32_t value) {
  return HexDigits(value, 8, kLowerDigits);
}

uint32_t Crc32Text(const std::string& text) {
  static const std::array<uint32_t, 256> kTable = MakeCrcTable();
  uint32_t r = 0xFFFFFFFFu;
  for (char c : text) {
    // The cast to unsigned char makes a byte such as 0xFF index entry 255 instead of going
    // negative.
    r = (r >> 8) ^ kTable[(r ^ static_cast<unsigned char>(c)) & 0xFFu];
  }
  return r;
}

}  // namespace bundor
