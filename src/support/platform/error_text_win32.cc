#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

std::string ErrorText(int code) {
  char buffer[512];
  DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  // The system's messages end in CR LF (and sometimes a space before it).
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  return text;
}

bool IsAccessDenied(int code) { return code == ERROR_ACCESS_DENIED; }

// cmd.exe gives 9009 for a program it cannot find; a program ended by an
// exception has the exception's code (0xC0000005 and the like).
std::string ExitCodeText(int code) {
  if (code == 9009) return "the program was not found";
  const uint32_t value = static_cast<uint32_t>(code);
  if ((value & 0xF0000000u) != 0xC0000000u) return "";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(value));
  return std::string("stopped by exception ") + hex;
}

bool IsNameTaken(int code) {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

}  // namespace bundor
