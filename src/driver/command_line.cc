/*
 * Reads the command-line words into plain structs without touching the configuration.
 * SplitArgument turns each word into an upper-cased name and an argument, and both passes build on
 * it. ReadInfoRequest looks for the whole words --help and --version. ReadFirstPass keeps only the
 * file switches and -Q. ReadSecondPass applies every word in order through ApplySecondPassWord and
 * stops at the first bad word, whose error line may suggest a near command found by edit distance.
 * The file also holds the usage, banner and version texts and the leak report line.
 */
#include "driver/command_line.h"

#include <algorithm>

#include "outbound/outbound_layout.h"
#include "support/numbers.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

// The one place that names the version.
const char kVersionLine[] = "Bundor v2.0rc1\n";

// Each indented line puts its description at column 19 (index 18) after a blank at index 17.
// command_line_test checks this layout and that there are 14 such lines.
const char kUsageLines[] =
    "syntax: bundor [switch1 [switch2 ...]] command1 [command2 ...]\n"
    "\n"
    "switches:\n"
    " -Cfname          use another configuration file \"fname\"\n"
    " -Lfname          use another log file \"fname\"\n"
    " -Sfname          use another compress file \"fname\"\n"
    " -Idir            redefine IncomingDir\n"
    " -Udir            redefine UnpackDir\n"
    " -Pdir\\           redefine PktDir\n"
    " -Mmode           set another outbound mode (BSO/LBSO/LBOX/TBOX/TLBOX)\n"
    " -NP              ignore keyword \"NoPack\"\n"
    " -NU              ignore keyword \"NoUnpack\"\n"
    " -J               STATUS as one JSON object\n"
    "\n"
    "commands:\n"
    " UNPACK           unpack bundles from IncomingDir to UnpackDir\n"
    " PACK             pack bundles from PktDir\n"
    " CHECK            test the configuration, its directories and "
    "archivers\n"
    " STATUS           show the queue: packets, bundles, busy flags, "
    "inbound\n"
    "\n";

std::string UsageText() { return WithLineEnds(kUsageLines); }

// The banner is the version line followed by an empty line.
std::string BannerText() {
  return WithLineEnds(std::string(kVersionLine) + "\n");
}

std::string VersionText() { return WithLineEnds(kVersionLine); }

void SplitArgument(const std::string& word, std::string* name,
                   std::string* argument) {
  argument->clear();
  // A word of one character, or one that does not start with "-" or "/", is a whole name: "pack"
  // gives "PACK", "-" gives "-", and "x-y" gives "X-Y".
  if (word.size() <= 1 || (word[0] != '-' && word[0] != '/')) {
    *name = UpperString(word);
    return;
  }
  // An "N" takes one more letter into the name: "-npfoo" gives "NP" and "foo". For "-n", substr
  // clamps and the name is just "N".
  size_t name_length = UpCaseChar(word[1]) == 'N' ? 2 : 1;
  *name = UpperString(word.substr(1, name_length));
  // Whatever follows the name is the argument, so "-PACK" splits into "P" and "ACK". A word with
  // nothing after the name leaves the argument empty.
  if (1 + name_length < word.size()) *argument = word.substr(1 + name_length);
}

InfoRequest ReadInfoRequest(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    const std::string upper = UpperString(word);
    // Only the whole upper-cased word counts, so "-help" and "--helpme" do not, and the first
    // match returns at once.
    if (upper == "--HELP") return InfoRequest::kHelp;
    if (upper == "--VERSION") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

FirstPass ReadFirstPass(const std::vector<std::string>& words) {
  FirstPass pass;
  std::string name, argument;
  for (const std::string& word : words) {
    SplitArgument(word, &name, &argument);
    // A later switch overwrites an earlier one, so the last wins. "-C" alone sets config_file to
    // "", an empty value that is still present. Commands and all other switches are ignored in
    // this pass.
    if (name == "C") pass.config_file = argument;
    if (name == "L") pass.log_file = argument;
    if (name == "S") pass.compress_file = argument;
    if (name == "Q") pass.quiet = true;
  }
  return pass;
}

namespace {

// The letter of a command word in CommandList; 0 for any other word.
char CommandLetter(const std::string& name) {
  if (name == "PACK") return 'P';
  if (name == "UNPACK") return 'U';
  if (name == "CHECK") return 'C';
  if (name == "STATUS") return 'S';
  return 0;
}

// The fewest single-letter insertions, deletions and changes that make one
// word the other.
size_t EditDistance(const std::string& a, const std::string& b) {
  // This is the Levenshtein distance kept in one row. row[j] holds the distance from the first i
  // letters of a to the first j letters of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal saves the previous row's row[j-1] before it is overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      // The minimum of a change or match (diagonal), a deletion (above + 1) and an insertion (left
      // + 1). For example, "PAKC" against "PACK" comes to 2.
      row[j] = std::min(change, std::min(above, row[j - 1]) + 1);
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The command a mistyped word was meant to be, or "" when none is near: a
// command word that is not one would otherwise read as a switch.
std::string NearCommand(const std::string& name) {
  // Names shorter than three letters never get a suggestion.
  if (name.size() < 3) return "";
  // Four letters or more allow two edits, and three letters allow one. "PAKC" is two from PACK and
  // gets it. "PAX" is also two from PACK, so it gets none. The first command in list order within
  // the limit wins.
  const size_t allowed = name.size() > 3 ? 2 : 1;
  for (const char* command : {"PACK", "UNPACK", "CHECK", "STATUS"}) {
    if (EditDistance(name, command) <= allowed) return command;
  }
  return "";
}

std::string UnknownWordError(const std::string& name) {
  // The suggestion, when there is one, follows on a line of its own after the error line.
  const std::string error = "unknown switch \"" + name + "\"" + kLineEnd;
  const std::string near = NearCommand(name);
  if (near.empty()) return error;
  return error + "did you mean " + near + "?" + kLineEnd;
}

// Applies one word of the second pass; false (with the error set) for a bad
// word.
bool ApplySecondPassWord(const std::string& name, const std::string& argument,
                         SecondPass* pass) {
  // First-pass switches are accepted silently here, and their arguments are ignored.
  if (name == "C" || name == "L" || name == "S" || name == "Q") return true;
  if (name == "I") {
    pass->incoming_dir = argument;
  } else if (name == "U") {
    pass->unpack_dir = argument;
  } else if (name == "P") {
    pass->pkt_dir = argument;
  } else if (name == "M") {
    OutboundMode mode;
    // The mode is checked upper-cased, so "-M" with no argument reports the unrecognized mode "".
    if (!ParseModeName(UpperString(argument), &mode)) {
      pass->error =
          "unrecognized mode \"" + UpperString(argument) + "\"" + kLineEnd;
      return false;
    }
    pass->mode = mode;
  } else if (name == "NP") {
    pass->enable_all_packing = true;
  } else if (name == "NU") {
    pass->clear_no_unpack = true;
  } else if (name == "J") {
    pass->json = true;
  } else if (const char letter = CommandLetter(name)) {
    // Letters beyond kMaxText are dropped without an error. The test sees 300 PACK words give 255
    // letters.
    if (pass->command_list.size() < kMaxText) pass->command_list += letter;
  } else {
    pass->error = UnknownWordError(name);
    return false;
  }
  return true;
}

}  // namespace

SecondPass ReadSecondPass(const std::vector<std::string>& words) {
  SecondPass pass;
  std::string name, argument;
  for (const std::string& word : words) {
    SplitArgument(word, &name, &argument);
    // Parsing stops at the first bad word so that `error` names that word, and later words are not
    // applied.
    if (!ApplySecondPassWord(name, argument, &pass)) break;
  }
  return pass;
}

std::string LeakReport(int64_t baseline, int64_t now) {
  // Equal counts give no line. A negative difference keeps its sign: 5000 and 3766 give "-1,234".
  if (now == baseline) return "";
  return "Memory leak: " + IntToTextGrouped(now - baseline) + kLineEnd;
}

}  // namespace bundor
