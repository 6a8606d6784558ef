#include "support/wildcard.h"

namespace bundor {

namespace {

// The literal characters after the last "*" or "?" must end the name; this
// check settles most mismatches before any backtracking.
bool LiteralTailMatches(const std::string& name, const std::string& mask) {
  size_t wildcard = mask.find_last_of("*?");
  size_t tail_start = wildcard == std::string::npos ? 0 : wildcard + 1;
  size_t tail_length = mask.size() - tail_start;
  if (tail_length > name.size()) return false;
  return name.compare(name.size() - tail_length, tail_length, mask, tail_start,
                      tail_length) == 0;
}

// Left to right; a mismatch goes back only to the most recent star and lets
// it take one more character. Earlier stars never need to be revisited, so
// the work stays within name length times mask length.
bool ForwardMatch(const std::string& name, const std::string& mask) {
  size_t n = 0;
  size_t m = 0;
  size_t star = std::string::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool WildcardMatch(const std::string& name, const std::string& mask) {
  if (name.empty() || mask.empty()) return name.empty() && mask.empty();
  return LiteralTailMatches(name, mask) && ForwardMatch(name, mask);
}

}  // namespace bundor
