#include "unpack/unpack.h"

#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "config/config.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "unpack/extract_dir.h"
#include "unpack/unpack_scan.h"

namespace bundor {

namespace {

// The status reported for a bundle that cannot be opened.
constexpr int kOpenFailedStatus = -2;
// The packets that the archivers are asked for.
const char kPacketSpec[] = "*.pkt";

// What became of one bundle before it is logged: whether it is to be set
// aside, and the message of its lines (empty when it was extracted and
// deleted, or when its reasons have been logged already).
struct Outcome {
  bool failed = true;
  std::string message;
};

std::string LogFileOf(const Config& config) {
  return config.LogFile.value_or("");
}

// Why the EXTRACT command could not be built for the bundle.
std::string RefusalMessage(const std::string& bundle,
                           const ArchiverDef& archiver) {
  std::string quoted;
  if (!QuoteForInterpreter(bundle, &quoted)) {
    return "unsafe file name for the command interpreter";
  }
  return "EXTRACT command of archiver " + archiver.Name + " is too long";
}

// Runs the command in `directory` and goes back to the directory that was
// current. When `directory` cannot be entered nothing runs and the result
// is false: an archiver run elsewhere would leave the packets where no
// tosser looks, and the bundle would then be deleted as extracted.
bool RunIn(const std::string& directory, const std::string& command,
           const std::string& quiet_redirection, ArchiverRunResult* result) {
  std::string previous;
  bool known = GetCurrentDir(&previous) == 0;
  if (SetCurrentDir(directory) != 0) return false;
  *result = RunArchiverCommand(command, quiet_redirection);
  // The run is over and its result stands; every later path is absolute,
  // so a directory that cannot be entered again changes nothing.
  if (known) (void)SetCurrentDir(previous);
  return true;
}

// Has the archiver extract into the run's private directory and moves what
// it left there, also after a failure, into UnpackDir. When no private
// directory can be made, the archiver works in UnpackDir itself. The files
// that could not be moved go to *stranded. False when the archiver could
// not be run in either directory.
bool ExtractInto(const Config& config, const std::string& command,
                 ExtractionDir* work, ArchiverRunResult* result,
                 std::vector<std::string>* stranded) {
  // A directory kept from an earlier bundle may have been removed since;
  // a new one is claimed then.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string work_dir = work->Path();
    if (work_dir.empty()) break;
    if (RunIn(work_dir, command, config.QuietRedirection(), result)) {
      *stranded = DeliverExtractedFiles(work_dir, config.UnpackDir);
      if (!stranded->empty()) work->Release();
      return true;
    }
    work->Release();
  }
  return RunIn(StripBackslash(config.UnpackDir), command,
               config.QuietRedirection(), result);
}

// Extracts the bundle with the archiver and deletes it after a good run.
Outcome RunExtraction(const Config& config, const std::string& bundle,
                      const std::string& display, const ArchiverDef& archiver,
                      ExtractionDir* work) {
  std::string command;
  if (!ExpandCommandTemplate(*archiver.ExtractCommand, bundle, kPacketSpec,
                             &command)) {
    return {true, RefusalMessage(bundle, archiver)};
  }
  std::vector<std::string> stranded;
  ArchiverRunResult run;
  if (!ExtractInto(config, command, work, &run, &stranded)) {
    // Not the bundle's fault: it stays for the run after the repair.
    return {false, "unable to enter " + StripBackslash(config.UnpackDir)};
  }
  // A packet left behind is mail the tosser cannot see: its bundle must
  // not be deleted.
  for (const std::string& path : stranded) {
    LogLine(LogFileOf(config), kMarkError,
            display + ": failed to move \"" + path + "\"");
  }
  switch (run.kind) {
    case ArchiverRunResult::Kind::kExecFailed:
      return {true, "failed to extract, exec rc=#" + std::to_string(run.code)};
    case ArchiverRunResult::Kind::kArchiverFailed:
      return {true, archiver.Name + " archiver reported rc=#" +
                        std::to_string(run.code)};
    case ArchiverRunResult::Kind::kSucceeded:
      break;
  }
  if (!stranded.empty()) return {true, ""};
  if (!EraseFile(bundle)) {
    return {false, "failed to erase \"" + bundle + "\""};
  }
  return {false, ""};
}

// The first free name for a bundle that is set aside: its own name with
// the extension "bad" or one advanced from it, else a name from the clock.
std::string SetAsideName(const std::string& bundle) {
  std::string candidate = ForceExtension(bundle, "bad");
  while (!NextFreeName(&candidate)) {
    candidate =
        AddBackslash(ExtractDirectory(bundle)) + UniqueTimeName() + ".bad";
  }
  return candidate;
}

// Renames the bundle so that later runs leave it alone; gives the message
// of its "u" line.
std::string SetAside(const std::string& bundle) {
  std::string target = SetAsideName(bundle);
  if (RenameFile(bundle, target) == 0) return "renamed to " + target;
  return "unable to rename to " + target;
}

Outcome TreatBundle(const Config& config, const std::string& bundle,
                    const std::string& display, const ArchiverDef* archiver,
                    ExtractionDir* work) {
  if (archiver == nullptr) return {true, "unrecognized type of archive"};
  if (!archiver->ExtractCommand) {
    return {true, "no EXTRACT defined for archiver " + archiver->Name};
  }
  return RunExtraction(config, bundle, display, *archiver, work);
}

void UnpackBundle(const Config& config, const std::string& bundle,
                  ExtractionDir* work) {
  const std::string log_file = LogFileOf(config);
  const std::string display = ExtractFileName(bundle);
  ByteFile file;
  if (file.Open(bundle, ByteFile::Mode::kReadShared) != 0) {
    LogLine(
        log_file, kMarkUnpack,
        display + ": unable to open, rc=#" + std::to_string(kOpenFailedStatus));
    return;
  }
  const ArchiverDef* archiver =
      FindArchiverBySignature(config.Archivers, &file);
  // Closed before any archiver runs and before the bundle is moved.
  file.Close();
  Outcome outcome = TreatBundle(config, bundle, display, archiver, work);
  if (outcome.failed) {
    if (!outcome.message.empty()) {
      LogLine(log_file, kMarkError, display + ": " + outcome.message);
    }
    outcome.message = SetAside(bundle);
  }
  if (outcome.message.empty()) {
    LogLine(log_file, kMarkUnpack, display + " (" + archiver->Name + ")");
  } else {
    LogLine(log_file, kMarkUnpack, display + ": " + outcome.message);
  }
}

}  // namespace

void Unpack(const Config& config) {
  // An interrupt stops the run between items, never inside one.
  if (InterruptRequested()) return;
  std::vector<std::string> bundles = ScanBundles(config);
  if (bundles.empty()) {
    LogLine(LogFileOf(config), kMarkUnpack, "Nothing to unpack.");
    return;
  }
  ExtractionDir work(config.UnpackDir);
  for (const std::string& bundle : bundles) {
    if (InterruptRequested()) break;
    UnpackBundle(config, bundle, &work);
  }
}

}  // namespace bundor
