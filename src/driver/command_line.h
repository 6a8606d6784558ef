// The command line: switches and commands, read in two passes around the
// loading of the configuration file.
//
//   bundor [switch1 [switch2 ...]] command1 [command2 ...]
//
// A switch starts with "-" or "/" followed by its name (one letter, or "N"
// and one more letter) and its argument without a separator: -Cmy.ctl.
#ifndef BUNDOR_DRIVER_COMMAND_LINE_H_
#define BUNDOR_DRIVER_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "support/build.h"

namespace bundor {

// The usage text.
std::string UsageText();

// The banner printed first by every run.
std::string BannerText();

// The line that --version prints: the banner's first line.
std::string VersionText();

// The words --help and --version (in any letter case, anywhere on the
// command line) ask for the usage or the version alone; the first of them
// counts. They are answered before the configuration is read.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest ReadInfoRequest(const std::vector<std::string>& words);

// Splits one command-line word into its upper-cased name and its argument.
void SplitArgument(const std::string& word, std::string* name,
                   std::string* argument);

// What the first pass takes from the words: the switches that name files,
// and quiet mode, which holds from the first line the run prints. Values
// are the arguments as written (the driver makes them full paths).
struct FirstPass {
  std::optional<std::string> config_file;    // -C
  std::optional<std::string> log_file;       // -L
  std::optional<std::string> compress_file;  // -S
  bool quiet = false;                        // -q
};
FirstPass ReadFirstPass(const std::vector<std::string>& words);

// What the second pass takes from the words, in word order; the last of a
// repeated switch wins. `error` holds the console line of the first bad
// word ("unknown switch ..." or "unrecognized mode ..."), empty if none.
struct SecondPass {
  std::optional<std::string> incoming_dir;  // -I
  std::optional<std::string> unpack_dir;    // -U
  std::optional<std::string> pkt_dir;       // -P
  std::optional<OutboundMode> mode;         // -M
  bool enable_all_packing = false;          // -NP
  bool clear_no_unpack = false;             // -NU
  bool json = false;                        // -J: STATUS as JSON
  // One letter per command word: "P" PACK, "U" UNPACK, "C" CHECK,
  // "S" STATUS.
  std::string command_list;
  std::string error;
};
SecondPass ReadSecondPass(const std::vector<std::string>& words);

// The leak report line for a difference of allocated bytes, or "" for none:
// "Memory leak: 1,234" and the line end.
std::string LeakReport(int64_t baseline, int64_t now);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_COMMAND_LINE_H_
