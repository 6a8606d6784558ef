#include "support/build.h"

namespace bundor {

const BuildConstants kDosBuild = {"DOS",  {true, false, false, true, false},
                                  '\\',   true,
                                  ">nul", InterpreterSyntax::kCmd};
const BuildConstants kWin32Build = {"W32",  {true, true, true, true, true},
                                    '\\',   true,
                                    ">nul", InterpreterSyntax::kCmd};
const BuildConstants kOs2Build = {"OS2",  {true, true, true, true, true},
                                  '\\',   true,
                                  ">nul", InterpreterSyntax::kCmd};
const BuildConstants kPosixBuild = {
    "UNX",        {true, true, true, true, true}, '/', false,
    ">/dev/null", InterpreterSyntax::kPosixShell};

namespace {
const char* const kModeNames[kModeCount] = {"BSO", "LBSO", "LBOX", "TBOX",
                                            "TLBOX"};
}  // namespace

const char* ModeName(OutboundMode mode) {
  return kModeNames[static_cast<int>(mode)];
}

bool ParseModeName(const std::string& upper_name, OutboundMode* mode) {
  for (int i = 0; i < kModeCount; ++i) {
    if (upper_name == kModeNames[i]) {
      *mode = static_cast<OutboundMode>(i);
      return true;
    }
  }
  return false;
}

bool IsModeSupported(const BuildConstants& build, OutboundMode mode) {
  return build.supported_modes[static_cast<int>(mode)];
}

std::string UnsupportedModeLine(const BuildConstants& build,
                                OutboundMode mode) {
  return std::string(ModeName(mode)) + " is not supported in Bundor/" +
         build.platform_tag + "\r\n";
}

}  // namespace bundor
