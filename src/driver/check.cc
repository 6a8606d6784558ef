/*
 * Implements CHECK: CheckConfig runs its checks in a fixed order (working directories, outbound
 * roots, log file, archiver programs, adding archivers, then miscased outbound directories), and
 * each check appends its findings to one list. The checks only list directories, test access,
 * examine files and look for programs; nothing is created or changed. FindingLine, CheckSummary
 * and CheckStatus each read that list, and RunCheck prints every line, then the summary, and
 * returns the status.
 */
#include "driver/check.h"

#include <set>

#include "config/config.h"
#include "driver/check_outbound_case.h"
#include "outbound/outbound_layout.h"
#include "support/console.h"
#include "support/paths.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

using Findings = std::vector<Finding>;

void Add(Findings* findings, Severity severity, const std::string& text) {
  findings->push_back({severity, text});
}

// A directory the run works in: it exists, can be listed and written.
void CheckDirectory(const std::string& what, const std::string& directory,
                    const std::string& note, Findings* findings) {
  // The shown text keeps the configured spelling, while the tests use the on-disk name. The write
  // test runs only if listing succeeds, so each directory gives exactly one finding.
  const std::string shown = what + " " + StripBackslash(directory) + note;
  const std::string path = NameOnDisk(StripBackslash(directory));
  if (const int rc = DirectoryListError(AddBackslash(path))) {
    Add(findings, Severity::kError, shown + ": " + ErrorText(rc));
  } else if (const int rc = AccessError(path, AccessWanted::kReadWrite)) {
    Add(findings, Severity::kError,
        shown + ": cannot be written: " + ErrorText(rc));
  } else {
    Add(findings, Severity::kOk, shown);
  }
}

void CheckWorkingDirectories(const Config& config, Findings* findings) {
  std::set<std::string> seen;
  const std::pair<const char*, std::string> directories[] = {
      {"IncomingDir", config.IncomingDir},
      {"UnpackDir", config.UnpackDir},
      {"PktDir", config.PktDir},
  };
  for (const auto& directory : directories) {
    // The set holds the texts as configured, so a directory named twice among the three is checked
    // only once; insert's second is false on a repeat.
    if (!seen.insert(directory.second).second) continue;
    CheckDirectory(directory.first, directory.second, "", findings);
  }
}

// Every configured outbound root; the root of the mode is named as such.
void CheckOutboundRoots(const Config& config, Findings* findings) {
  for (const OutboundLayout& layout : kOutboundLayouts) {
    const std::optional<std::string>& root = config.Root(layout.mode);
    // Roots that are not configured, and modes this build does not support, give no finding.
    if (!root || !IsModeSupported(ThisBuild(), layout.mode)) continue;
    std::string note;
    if (layout.mode == config.Mode) {
      note = std::string(" (the outbound of mode ") + layout.name + ")";
    }
    CheckDirectory(layout.root_keyword, *root, note, findings);
  }
}

// The log can be written: an existing file as it is, a missing one in its
// directory, where the first line of the log will make it.
void CheckLogFile(const Config& config, Findings* findings) {
  if (!config.LogFile) {
    Add(findings, Severity::kOk, "no log file: events go to the console only");
    return;
  }
  const std::string shown = "log file " + *config.LogFile;
  const std::string path = NameOnDisk(*config.LogFile);
  const FileKind kind = ExamineFile(path);
  // A directory or another kind of entry cannot serve as the log, so no access test follows.
  if (kind == FileKind::kDirectory || kind == FileKind::kOther) {
    Add(findings, Severity::kError, shown + ": not a file");
    return;
  }
  if (kind == FileKind::kMissing) {
    // A missing log must be creatable, so the directory it would be made in is tested for read and
    // write instead of the file.
    const std::string directory = StripBackslash(ExtractDirectory(path));
    if (const int rc = AccessError(directory, AccessWanted::kReadWrite)) {
      Add(findings, Severity::kError,
          shown + ": cannot be made in " + directory + ": " + ErrorText(rc));
    } else {
      Add(findings, Severity::kOk, shown + " (made by the first line)");
    }
    return;
  }
  if (const int rc = AccessError(path, AccessWanted::kReadWrite)) {
    Add(findings, Severity::kError,
        shown + ": cannot be written: " + ErrorText(rc));
    return;
  }
  Add(findings, Severity::kOk, shown);
}

// The program a command starts: its first word, without quotes.
std::string FirstWord(const std::string& command) {
  std::string word;
  char quote = 0;
  // On a blank command find_first_not_of gives npos, the loop does not run and the word is empty.
  // A quote keeps blanks and is itself dropped: "\"C:\\Program Files\\zip\" -j" gives C:\Program
  // Files\zip. An unclosed quote takes the rest of the command.
  size_t i = command.find_first_not_of(" \t");
  for (; i < command.size(); ++i) {
    const char c = command[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ' || c == '\t') {
      break;
    } else {
      word += c;
    }
  }
  return word;
}

// The archivers that PACK adds with: the default and every node's own.
std::set<const ArchiverDef*> AddingArchivers(const Config& config) {
  // The set holds each archiver once, compared by pointer, however many destinations use it.
  std::set<const ArchiverDef*> adding;
  if (config.DefaultArchiver != nullptr) adding.insert(config.DefaultArchiver);
  for (const auto& entry : config.Destinations) {
    if (entry.second.Archiver != nullptr) adding.insert(entry.second.Archiver);
  }
  return adding;
}

// The program of one command can be found. A missing program of an
// archiver that PACK adds with is an error; of any other archiver a
// warning: a link may never send such bundles.
void CheckCommandProgram(const std::string& what, const std::string& command,
                         bool needed, Findings* findings) {
  const std::string program = FirstWord(command);
  const std::string found = FindProgram(program);
  // An empty result from FindProgram means the program was not found.
  if (!found.empty()) {
    Add(findings, Severity::kOk, what + " runs " + found);
    return;
  }
  Add(findings, needed ? Severity::kError : Severity::kWarning,
      what + ": program \"" + program + "\" not found");
}

void CheckArchiverPrograms(const Config& config, Findings* findings) {
  const std::string interpreter = CommandInterpreter();
  if (!interpreter.empty()) {
    // The interpreter is checked only when CommandInterpreter names one, and if it is missing that
    // is always an error.
    CheckCommandProgram("the command interpreter", interpreter, true, findings);
  }
  const std::set<const ArchiverDef*> adding = AddingArchivers(config);
  for (const auto& def : config.Archivers) {
    // An archiver counts as needed when it is the default or is set on any destination; only then
    // is a missing program an error.
    const bool needed = adding.count(def.get()) != 0;
    const std::string what = "archiver " + def->Name;
    if (def->AddCommand) {
      CheckCommandProgram(what + " ADD", *def->AddCommand, needed, findings);
    }
    if (def->ExtractCommand) {
      CheckCommandProgram(what + " EXTRACT", *def->ExtractCommand, needed,
                          findings);
    }
  }
}

// The archivers PACK adds with have an ADD command.
void CheckAddingArchivers(const Config& config, Findings* findings) {
  const ArchiverDef* def = config.DefaultArchiver;
  if (def == nullptr) {
    Add(findings, Severity::kWarning,
        "no DEFAULTARCHIVER: packets for a node without an ARCHIVER line "
        "stay in PktDir");
  } else if (!def->AddCommand) {
    Add(findings, Severity::kError,
        "default archiver " + def->Name + " has no ADD command");
  }
  // Each destination whose archiver lacks ADD gives its own error, so an archiver set on three
  // destinations gives three errors.
  for (const auto& entry : config.Destinations) {
    def = entry.second.Archiver;
    if (def == nullptr || def->AddCommand) continue;
    Add(findings, Severity::kError,
        "archiver " + def->Name + " of " +
            Config::DestinationText(entry.second) + " has no ADD command");
  }
}

int CountOf(const Findings& findings, Severity severity) {
  int count = 0;
  for (const Finding& finding : findings) {
    if (finding.severity == severity) ++count;
  }
  return count;
}

std::string Counted(int count, const char* noun) {
  // E.g. Counted(1, "error") gives "1 error" and Counted(0, "warning") gives "0 warnings".
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::vector<Finding> CheckConfig(const Config& config,
                                 const Outbounds& outbounds) {
  Findings findings;
  CheckWorkingDirectories(config, &findings);
  CheckOutboundRoots(config, &findings);
  CheckLogFile(config, &findings);
  CheckArchiverPrograms(config, &findings);
  CheckAddingArchivers(config, &findings);
  // These warnings come after all the other checks, so they are listed last.
  for (const std::string& directory :
       MiscasedOutboundDirectories(config, outbounds)) {
    Add(&findings, Severity::kWarning,
        "outbound directory " + directory +
            " is not in the letter case mailers here send from");
  }
  return findings;
}

std::string FindingLine(const Finding& finding) {
  switch (finding.severity) {
    case Severity::kOk:
      return "ok: " + finding.text;
    case Severity::kWarning:
      return "warning: " + finding.text;
    case Severity::kError:
      break;
  }
  // kError leaves the switch and is handled here, as is any value outside the three cases.
  return "error: " + finding.text;
}

std::string CheckSummary(const std::vector<Finding>& findings) {
  const int errors = CountOf(findings, Severity::kError);
  const int warnings = CountOf(findings, Severity::kWarning);
  // Once anything is reported both counts are shown, e.g. "CHECK: 0 errors, 2 warnings".
  if (errors == 0 && warnings == 0) return "CHECK: all well";
  return "CHECK: " + Counted(errors, "error") + ", " +
         Counted(warnings, "warning");
}

int CheckStatus(const std::vector<Finding>& findings) {
  // Errors take precedence: a list with both errors and warnings gives kCheckErrors.
  if (CountOf(findings, Severity::kError) > 0) return kCheckErrors;
  if (CountOf(findings, Severity::kWarning) > 0) return kCheckOnlyWarnings;
  return kCheckAllWell;
}

int RunCheck(const Config& config, const Outbounds& outbounds) {
  const std::vector<Finding> findings = CheckConfig(config, outbounds);
  for (const Finding& finding : findings) {
    const std::string line = FindingLine(finding) + kLineEnd;
    if (finding.severity == Severity::kOk) {
      SayNote(line);
    } else {
      SayProblem(line);
    }
  }
  const int status = CheckStatus(findings);
  const std::string summary = CheckSummary(findings) + kLineEnd;
  // The summary goes through SayNote only when the status is all well; otherwise it is reported as
  // a problem.
  if (status == kCheckAllWell)
    SayNote(summary);
  else
    SayProblem(summary);
  return status;
}

}  // namespace bundor
