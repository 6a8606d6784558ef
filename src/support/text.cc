/*
 * Implements the 255-character text helpers: case comes from fixed byte ranges rather than the C
 * library's locale, and ExtractWord and WordCount share one scan of the text, FindWord.
 */
#include "support/text.h"

#include <algorithm>
#include <utility>

namespace bundor {

namespace {

// Compares bytes as unsigned so values from 0x80 up work where char is signed.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
char Char(unsigned value) { return static_cast<char>(value); }

bool IsDelimiter(char c, const std::string& delimiters) {
  return delimiters.find(c) != std::string::npos;
}

// Finds word n (1-based) as [*begin, *end); false when there is none. The
// count of words seen so far comes back in *count either way.
bool FindWord(int n, const std::string& text, const std::string& delimiters,
              size_t* begin, size_t* end, int* count) {
  *count = 0;
  size_t pos = 0;
  // Each pass skips a run of delimiters, then counts and skips one word.
  while (pos < text.size()) {
    while (pos < text.size() && IsDelimiter(text[pos], delimiters)) ++pos;
    // Trailing delimiters end the scan without counting an empty word.
    if (pos == text.size()) break;
    ++*count;
    size_t start = pos;
    while (pos < text.size() && !IsDelimiter(text[pos], delimiters)) ++pos;
    // With n 0 this never holds, so the scan runs to the end and *count holds every word.
    if (*count == n) {
      *begin = start;
      *end = pos;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string CutText(std::string text) {
  // resize keeps the first 255 characters; shorter texts come back unchanged.
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// Code page 866: the Cyrillic letters sit at 0x80-0x9F (upper) and at
// 0xA0-0xAF, 0xE0-0xEF (lower); 0xF0/0xF1 are the pair of IO.
char UpCaseChar(char c) {
  unsigned char b = Byte(c);
  if (b >= 0x61 && b <= 0x7A) return Char(b - 0x20);
  if (b >= 0xA0 && b <= 0xAF) return Char(b - 0x20);
  // 0xE0 to 0xEF are lowered by 0x50, so 0xE5 becomes 0x95.
  if (b >= 0xE0 && b <= 0xEF) return Char(b - 0x50);
  if (b == 0xF1) return Char(0xF0);
  return c;
}

char LowCaseChar(char c) {
  unsigned char b = Byte(c);
  if (b >= 0x41 && b <= 0x5A) return Char(b + 0x20);
  if (b >= 0x80 && b <= 0x8F) return Char(b + 0x20);
  // The reverse of the upper-case step: 0x95 plus 0x50 gives 0xE5.
  if (b >= 0x90 && b <= 0x9F) return Char(b + 0x50);
  if (b == 0xF0) return Char(0xF1);
  return c;
}

std::string UpperString(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = UpCaseChar(c);
  return result;
}

std::string LowerString(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = LowCaseChar(c);
  return result;
}

std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  // Empty or all-space text has no non-space character, so the result is "".
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  // last is at least first here, because a non-space character exists.
  return text.substr(first, last - first + 1);
}

void ReplaceChar(std::string* text, char from, char to) {
  std::replace(text->begin(), text->end(), from, to);
}

void ReplaceAllIgnoreCase(std::string* text, const std::string& pattern,
                          const std::string& replacement) {
  const std::string upper_pattern = UpperString(pattern);
  // An empty pattern would match at every position, so the text is left unchanged.
  if (upper_pattern.empty()) return;
  // Case conversion maps byte to byte, so positions in the upper-cased copy are positions in the
  // text.
  size_t pos = UpperString(*text).find(upper_pattern);
  while (pos != std::string::npos) {
    // pattern and upper_pattern have the same length, so this removes exactly the match.
    text->replace(pos, pattern.size(), replacement);
    *text = CutText(std::move(*text));
    // Resume after the inserted text so that it is never matched again.
    size_t resume = pos + replacement.size();
    // When the cut removed everything from the resume point on, nothing is left to search.
    if (resume > text->size()) return;
    // The whole text is upper-cased again because the replacement and the cut changed it.
    pos = UpperString(*text).find(upper_pattern, resume);
  }
}

std::string ExtractWord(int n, const std::string& text,
                        const std::string& delimiters) {
  size_t begin = 0;
  size_t end = 0;
  int count = 0;
  // n below 1 is rejected before any scan; FindWord would not find word 0 anyway.
  if (n < 1 || !FindWord(n, text, delimiters, &begin, &end, &count)) {
    return "";
  }
  return text.substr(begin, end - begin);
}

int WordCount(const std::string& text, const std::string& delimiters) {
  size_t begin = 0;
  size_t end = 0;
  int count = 0;
  // n 0 never matches, so FindWord counts every word.
  FindWord(0, text, delimiters, &begin, &end, &count);
  // Only a text longer than kMaxText can hold more than 255 words; the count is capped there.
  return std::min(count, static_cast<int>(kMaxText));
}

std::string TextAfterSpaces(const std::string& text, int n) {
  if (n <= 0) return text;
  int spaces = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each space counts, even next to another, so "KEY   value" with n 1 gives "  value".
    if (text[i] == ' ' && ++spaces == n) return text.substr(i + 1);
  }
  return "";
}

std::string PadLeft(const std::string& text, char fill, int width) {
  // A negative width becomes 0 and one above 255 becomes 255, so padding never makes a text longer
  // than kMaxText.
  size_t wanted = static_cast<size_t>(std::clamp(width, 0, int{kMaxText}));
  if (text.size() >= wanted) return text;
  return std::string(wanted - text.size(), fill) + text;
}

std::string PadRight(const std::string& text, char fill, int width) {
  size_t wanted = static_cast<size_t>(std::clamp(width, 0, int{kMaxText}));
  if (text.size() >= wanted) return text;
  return text + std::string(wanted - text.size(), fill);
}

}  // namespace bundor
