// The names under which flags are written before they get their own; the
// same in every build, so that a later run can find those a stopped run
// left behind.
#include <cstdint>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

namespace {

constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporarySuffixSize = sizeof kTemporarySuffix - 1;
// Process ids are ints: ten digits at the most.
constexpr size_t kMaxPidDigits = 10;

}  // namespace

std::string FlagTemporaryName(const std::string& name, int64_t pid) {
  return "." + name + "." + std::to_string(pid) + kTemporarySuffix;
}

bool IsFlagTemporaryName(const std::string& name, int64_t* pid) {
  if (name.size() < 1 + kTemporarySuffixSize || name[0] != '.' ||
      name.compare(name.size() - kTemporarySuffixSize, kTemporarySuffixSize,
                   kTemporarySuffix) != 0) {
    return false;
  }
  const std::string stem = name.substr(0, name.size() - kTemporarySuffixSize);
  const size_t dot = stem.rfind('.');
  // A flag name of its own between the leading dot and the process id.
  if (dot == std::string::npos || dot < 2) return false;
  const std::string digits = stem.substr(dot + 1);
  if (digits.empty() || digits.size() > kMaxPidDigits ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const int64_t value = std::stoll(digits);
  if (value <= 0 || value > INT32_MAX) return false;
  *pid = value;
  return true;
}

}  // namespace bundor
