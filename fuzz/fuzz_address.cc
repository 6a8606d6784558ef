// ParseAddress on arbitrary text: a rejected text leaves the default
// untouched, and an accepted address reads back the same when formatted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bundor::FtnAddress kDefault{2, 5020, 1, 0};
  bundor::FtnAddress address = kDefault;
  if (!bundor::ParseAddress(text, &address)) {
    if (!(address == kDefault)) __builtin_trap();
    return 0;
  }
  bundor::FtnAddress again{};
  if (!bundor::ParseAddress(bundor::FormatAddress(address), &again) ||
      !(again == address)) {
    __builtin_trap();
  }
  return 0;
}
