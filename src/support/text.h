// Text operations. A text holds at most 255 8-bit characters; a result that
// would be longer keeps its first 255 and drops the rest without an error.
// Case conversion uses fixed code-page-866 tables in every build.
#ifndef BUNDOR_SUPPORT_TEXT_H_
#define BUNDOR_SUPPORT_TEXT_H_

#include <string>

namespace bundor {

constexpr size_t kMaxText = 255;

// The first 255 characters of a text.
std::string CutText(std::string text);

// Code-page-866 upper and lower case of one character.
char UpCaseChar(char c);
char LowCaseChar(char c);

// UpCaseChar / LowCaseChar on every character.
std::string UpperString(const std::string& text);
std::string LowerString(const std::string& text);

// Removes leading and trailing spaces (0x20 only; tabs stay).
std::string TrimSpaces(const std::string& text);

// Every occurrence of `from` becomes `to`.
void ReplaceChar(std::string* text, char from, char to);

// Replaces every occurrence of `pattern`, found without regard to case, by
// `replacement`. The search goes on right after the inserted text, so that
// inserted text is never searched again for the same pattern; the text is
// cut to 255 characters after every replacement.
void ReplaceAllIgnoreCase(std::string* text, const std::string& pattern,
                          const std::string& replacement);

// Word n (1-based) of a text whose words are separated by runs of any
// character of `delimiters`; "" when n is 0 or beyond the last word.
std::string ExtractWord(int n, const std::string& text,
                        const std::string& delimiters);

// The number of words (0 to 255).
int WordCount(const std::string& text, const std::string& delimiters);

// Every character after the n-th space of the text, spaces included; the
// whole text for n = 0; "" when the text has fewer than n spaces.
std::string TextAfterSpaces(const std::string& text, int n);

// Fills in front of (PadLeft) or after (PadRight) a text shorter than
// `width`; a longer text is returned unchanged.
std::string PadLeft(const std::string& text, char fill, int width);
std::string PadRight(const std::string& text, char fill, int width);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_TEXT_H_
