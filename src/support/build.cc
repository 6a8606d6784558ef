/*
 * Defines one constant table for each build. ThisBuild returns one of them, and IsModeSupported
 * reads that table's mode mask.
 */
#include "support/build.h"

namespace bundor {

// DOS sets only the kBso and kTbox bits, while every other build takes kAllModes.
const BuildConstants kDosBuild = {
    "DOS",  ModeBit(OutboundMode::kBso) | ModeBit(OutboundMode::kTbox),
    '\\',   true,
    ">nul", InterpreterSyntax::kCmd};
const BuildConstants kWin32Build = {"W32", kAllModes, '\\',
                                    true,  ">nul",    InterpreterSyntax::kCmd};
const BuildConstants kOs2Build = {"OS2", kAllModes, '\\',
                                  true,  ">nul",    InterpreterSyntax::kCmd};
const BuildConstants kPosixBuild = {
    "UNX", kAllModes, '/', false, ">/dev/null", InterpreterSyntax::kPosixShell};

bool IsModeSupported(const BuildConstants& build, OutboundMode mode) {
  return (build.supported_modes & ModeBit(mode)) != 0;
}

}  // namespace bundor
