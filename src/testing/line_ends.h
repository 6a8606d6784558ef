// The build's line end in the texts the tests read back from the program.
#ifndef BUNDOR_TESTING_LINE_ENDS_H_
#define BUNDOR_TESTING_LINE_ENDS_H_

#include <string>

#include "support/platform/platform.h"

namespace bundor {
namespace testing {

// True when the text ends in the build's line end.
inline bool EndsInLineEnd(const std::string& text) {
  const std::string end = kLineEnd;
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The text without its final line end; unchanged when it has none.
inline std::string WithoutLineEnd(const std::string& text) {
  if (!EndsInLineEnd(text)) return text;
  return text.substr(0, text.size() - std::string(kLineEnd).size());
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTING_LINE_ENDS_H_
