// The constants that tell the builds of the program apart: the platform tag
// that selects tagged lines of the compress file, the outbound modes the
// build offers, and its path syntax. Every build's table is kept as data so
// that the start-up check and the compress-file rules can be tested against
// any of them; ThisBuild() is defined by the file the build system picks.
#ifndef BUNDOR_SUPPORT_BUILD_H_
#define BUNDOR_SUPPORT_BUILD_H_

#include <cstdint>

namespace bundor {

// The outbound layouts; what each is, is its row in the layout table of the
// outbound library (outbound/outbound_layout.h).
enum class OutboundMode {
  kBso = 0,
  kLbso = 1,
  kLbox = 2,
  kTbox = 3,
  kTlbox = 4
};
constexpr int kModeCount = 5;

// The bit of the mode in BuildConstants::supported_modes.
constexpr uint32_t ModeBit(OutboundMode mode) {
  return uint32_t{1} << static_cast<int>(mode);
}
// Every mode, also one added later.
constexpr uint32_t kAllModes = ~uint32_t{0};

// The grammar of the command interpreter that runs archiver commands: a
// POSIX shell, or cmd.exe (and COMMAND.COM) of the DOS family.
enum class InterpreterSyntax { kPosixShell, kCmd };

struct BuildConstants {
  // Three characters naming the build ("UNX", "W32", "DOS", "OS2").
  const char* platform_tag;
  // The ModeBit of every OutboundMode the build offers.
  uint32_t supported_modes;
  // The directory separator of paths.
  char path_separator;
  // True where paths begin with a drive letter and a colon ("C:\").
  bool drive_letters;
  // Appended to an archiver command to send its output to the null device.
  const char* null_redirection;
  // How archiver commands are quoted.
  InterpreterSyntax command_syntax;
};

extern const BuildConstants kDosBuild;
extern const BuildConstants kWin32Build;
extern const BuildConstants kOs2Build;
extern const BuildConstants kPosixBuild;

// The constants of the build that is running.
const BuildConstants& ThisBuild();

// True when the build offers the mode.
bool IsModeSupported(const BuildConstants& build, OutboundMode mode);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_BUILD_H_
