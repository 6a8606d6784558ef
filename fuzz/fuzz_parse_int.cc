// ParseInt on arbitrary text: failure gives 0, and a decimal result reads
// back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t value = 12345;
  const bool ok = bundor::ParseInt(text, &value);
  if (!ok && value != 0) __builtin_trap();
  if (ok != (text.empty() || bundor::IsInteger(text))) __builtin_trap();
  if (ok) {
    int32_t again = 1;
    if (!bundor::ParseInt(bundor::IntToText(value), &again) || again != value) {
      __builtin_trap();
    }
  }
  uint8_t byte = 7;
  bundor::ParseByte(text, &byte);
  return 0;
}
