// WildcardMatch against a plain reference matcher. The input is
// "<mask>\0<name>", each cut to 64 characters so the reference stays fast.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/wildcard.h"

namespace {

// Dynamic programming over mask and name prefixes.
bool ReferenceMatch(const std::string& name, const std::string& mask) {
  if (name.empty()) return mask.empty();
  const size_t n = name.size();
  const size_t m = mask.size();
  std::vector<std::vector<bool>> fits(m + 1, std::vector<bool>(n + 1, false));
  fits[0][0] = true;
  for (size_t i = 1; i <= m; ++i) {
    const char c = mask[i - 1];
    for (size_t j = 0; j <= n; ++j) {
      if (c == '*') {
        fits[i][j] = fits[i - 1][j] || (j > 0 && fits[i][j - 1]);
      } else if (j > 0) {
        fits[i][j] = fits[i - 1][j - 1] && (c == '?' || c == name[j - 1]);
      }
    }
  }
  return fits[m][n];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  std::string mask = input.substr(0, split);
  std::string name = split == std::string::npos ? "" : input.substr(split + 1);
  mask.resize(std::min<size_t>(mask.size(), 64));
  name.resize(std::min<size_t>(name.size(), 64));
  if (bundor::WildcardMatch(name, mask) != ReferenceMatch(name, mask)) {
    __builtin_trap();
  }
  return 0;
}
