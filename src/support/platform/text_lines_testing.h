// The line-end cases that every reader of text files must split alike: the
// line splitter itself and the text file classes of every build.
#ifndef BUNDOR_SUPPORT_PLATFORM_TEXT_LINES_TESTING_H_
#define BUNDOR_SUPPORT_PLATFORM_TEXT_LINES_TESTING_H_

#include <string>
#include <vector>

namespace bundor {
namespace testing {

// One case: a name for failure messages, the raw bytes, and the lines a reader must give for them,
// in order.
struct LineEndCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

inline std::vector<LineEndCase> LineEndCases() {
  // 255 x's then 45 y's: a reader that keeps the first 255 characters gives only x's, and any y
  // shows a wrong cut.
  const std::string long_line = std::string(255, 'x') + std::string(45, 'y');
  // Among the cases, LF then CR is two line ends with an empty line between, and a Ctrl-Z right
  // after a CR ends the file before the LF that would pair with it.
  return {
      {"empty", "", {}},
      {"cr", "a\rb\r", {"a", "b"}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lf", "a\nb\n", {"a", "b"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
      {"cr cr", "a\r\rb", {"a", "", "b"}},
      {"only crlf", "\r\n", {""}},
      {"empty lines", "\r\n\r\nz\r\n", {"", "", "z"}},
      {"no final end", "one\r\ntwo", {"one", "two"}},
      {"ctrl-z ends", "a\r\nb\x1A\r\nc\r\n", {"a", "b"}},
      {"ctrl-z at start",
       "\x1A"
       "a\r\n",
       {}},
      {"ctrl-z after end", "a\r\n\x1A", {"a"}},
      {"ctrl-z after cr", "a\r\x1A\nb", {"a"}},
      {"300 chars cut",
       long_line + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"300 chars lf", long_line + "\nnext", {std::string(255, 'x'), "next"}},
      {"300 chars, last line without end",
       std::string(300, 'x') + "\r\nnext",
       {std::string(255, 'x'), "next"}},
      {"spaces kept", "  a b  \r\n", {"  a b  "}},
      {"high bytes kept", "\x80\xff\x01\r\n", {"\x80\xff\x01"}},
  };
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_TEXT_LINES_TESTING_H_
