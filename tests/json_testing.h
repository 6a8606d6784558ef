// A strict JSON reader for the tests: it accepts exactly the grammar of
// RFC 8259 (one value, optionally surrounded by blanks) and gives the value
// as a tree, so that a test can prove the program's JSON valid and read
// its fields.
#ifndef BUNDOR_TESTS_JSON_TESTING_H_
#define BUNDOR_TESTS_JSON_TESTING_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bundor {
namespace testing {

// A parsed value: kind tells which of the other fields holds it. Objects keep their members in
// text order with duplicate names included, so operator[] gives the first member of a name.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's characters, UTF-8
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The member of that name; a null value when there is none.
  const Json& operator[](const std::string& name) const {
    // Returned by reference for absent names, so lookups can chain: value["a"]["b"] gives null
    // when "a" is missing.
    static const Json kMissing;
    for (const auto& member : members) {
      if (member.first == name) return member.second;
    }
    return kMissing;
  }
};

// A recursive-descent reader whose only cursor is at_. Each helper moves it past what it accepts
// and returns false on a mismatch without moving it back, so any false ends the whole Read.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  // True when the whole text is one valid JSON value.
  bool Read(Json* value) {
    *value = Json();
    // Resetting the value and the cursor lets one reader be read again; after the value only
    // blanks may remain, so "1 x" fails at the x.
    at_ = 0;
    Blanks();
    if (!Value(value, 0)) return false;
    Blanks();
    return at_ == text_.size();
  }

 private:
  // Nesting deeper than 64 arrays or objects is refused, which bounds the recursion.
  static constexpr int kMaxDepth = 64;

  // Only the four JSON blanks are skipped; a form feed, for example, is not.
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(const char* word) {
    const std::string w(word);
    // Value has checked at_ < size, so the comparison never starts past the end.
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool Value(Json* value, int depth) {
    if (depth > kMaxDepth || at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value->kind = Json::Kind::kString;
      return String(&value->text);
    }
    // null leaves kind at kNull, set by the reset in Read or by emplace_back.
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      value->kind = Json::Kind::kBool;
      // Of the two words just taken, only "true" ends in "ue".
      value->boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    return Number(value);
  }
  bool Digits() {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  // The grammar: an optional minus, a lone 0 or digits, an optional fraction and an optional
  // exponent. "01", "1.", "-" and "+1" all fail, and stod converts only the checked span.
  bool Number(Json* value) {
    const size_t start = at_;
    Take('-');
    if (Take('0')) {
      if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        return false;
      }
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      // The exponent's sign is optional: "1e5", "1e+5" and "1e-5" all pass.
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    value->kind = Json::Kind::kNumber;
    value->number = std::stod(text_.substr(start, at_ - start));
    return true;
  }
  // Reads exactly four hex digits, for example "00e9" gives 0xE9.
  bool Hex4(uint32_t* code) {
    if (at_ + 4 > text_.size()) return false;
    *code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      *code = *code * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
  // Hex4 yields at most 16 bits, so three bytes are enough; 0xE9 becomes 0xC3 0xA9.
  static void PutUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Called after a backslash. The two strings pair up by index, so 'n' at index 5 in from maps to
  // the newline at index 5 in to.
  bool Escape(std::string* out) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    const std::string from = "\"\\/bfnrt";
    const std::string to = "\"\\/\b\f\n\r\t";
    if (from.find(c) != std::string::npos) {
      *out += to[from.find(c)];
      return true;
    }
    uint32_t code = 0;
    // Surrogate pairs are not needed by these tests and are refused.
    if (c != 'u' || !Hex4(&code) || (code >= 0xD800 && code < 0xE000)) {
      return false;
    }
    PutUtf8(code, out);
    return true;
  }
  // Raw control characters below 0x20 are refused, and bytes from 0x80 are copied without a UTF-8
  // check. Text that ends before the closing quote fails.
  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else {
        *out += static_cast<char>(c);
      }
    }
    return false;
  }
  // The caller saw '[', so the first Take always succeeds. A comma must be followed by a value, so
  // "[1,]" fails.
  bool Array(Json* value, int depth) {
    value->kind = Json::Kind::kArray;
    Take('[');
    Blanks();
    if (Take(']')) return true;
    do {
      Blanks();
      value->items.emplace_back();
      if (!Value(&value->items.back(), depth + 1)) return false;
      Blanks();
    } while (Take(','));
    return Take(']');
  }
  bool Object(Json* value, int depth) {
    value->kind = Json::Kind::kObject;
    Take('{');
    Blanks();
    if (Take('}')) return true;
    do {
      Blanks();
      value->members.emplace_back();
      // Keys must be strings; an object whose keys are bare words fails here.
      if (!String(&value->members.back().first)) return false;
      Blanks();
      if (!Take(':')) return false;
      Blanks();
      if (!Value(&value->members.back().second, depth + 1)) return false;
      Blanks();
    } while (Take(','));
    return Take('}');
  }

  const std::string text_;
  size_t at_ = 0;
};

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_JSON_TESTING_H_
