#include "unpack/unpack.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "archivers/command_quoting.h"
#include "config/config.h"
#include "support/build.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "unpack/extract_dir.h"
#include "unpack/unpack_scan.h"
#include "unpack/work_recovery.h"

namespace bundor {

namespace {

// The status reported for a bundle that cannot be opened.
constexpr int kOpenFailedStatus = -2;
// The packets that the archivers are asked for.
const char kPacketSpec[] = "*.pkt";

// What became of one bundle before it is logged.
enum class Fate {
  kDone,      // extracted, its packets delivered (and the bundle deleted)
  kSetAside,  // the archive itself is at fault: renamed to .bad
  kKept,      // a local fault: the bundle keeps its name for a later run
};

// The fate of a bundle and the message of its lines (empty when it was
// extracted and deleted). `stop` ends the command after this bundle: the
// local fault would fail every bundle that follows.
struct Outcome {
  Fate fate = Fate::kSetAside;
  std::string message;
  bool stop = false;
};

std::string LogFileOf(const Config& config) {
  return config.LogFile.value_or("");
}

Outcome SetAsideFor(const std::string& message) {
  return {Fate::kSetAside, message, false};
}
Outcome KeptFor(const std::string& message, bool stop = true) {
  return {Fate::kKept, message, stop};
}

// Free space below which a successful extraction is not trusted: an
// archiver that ignores a failed write reports success for a cut packet.
constexpr int64_t kMinFreeAfterExtraction = 64 * 1024;
// A failed extraction counts as a lack of space, not as a bad bundle, when
// less than this many times the bundle's size (and at least 1 MiB) is free:
// mail packets shrink to about a tenth in a bundle.
constexpr int64_t kExpansionFactor = 16;
constexpr int64_t kMinFreeForExtraction = 1024 * 1024;
// The exit status of an archiver ended by SIGXFSZ (25 on Linux, the BSDs
// and macOS): a file size limit of this process, not a fault of the bundle.
constexpr int kFileSizeLimitExit = 128 + 25;

// The handling of one bundle of IncomingDir: what each step needs (the
// configuration, the work directory of the run, the bundle and the archiver
// its signature names), and one operation, Unpack.
class BundleUnpacker {
 public:
  BundleUnpacker(const Config& config, ExtractionDir* work,
                 const std::string& bundle)
      : config_(config), work_(work), bundle_(bundle) {}

  // Extracts the bundle and delivers its packets into UnpackDir, sets it
  // aside when the archive is at fault, or keeps it for a later run after
  // a local fault, and writes its lines; false when the command must stop
  // after it.
  bool Unpack();

 private:
  bool Recognise();
  Outcome Treat();
  Outcome RunExtraction();
  std::string RefusalMessage() const;
  std::string ArchiverFailure(const ArchiverRunResult& run) const;
  Outcome FailedRun(const ArchiverRunResult& run) const;
  Outcome Prepare();
  Outcome Deliver();
  bool Report(Outcome outcome) const;
  std::string SetAside() const;
  void Log(char mark, const std::string& message) const;

  const Config& config_;
  ExtractionDir* work_;
  const std::string bundle_;
  const ArchiverDef* archiver_ = nullptr;  // none when not recognised
};

// Why the EXTRACT command could not be built for the bundle.
std::string BundleUnpacker::RefusalMessage() const {
  std::string quoted;
  if (!QuoteForContexts(bundle_, {QuoteContext::kBare},
                        ThisBuild().command_syntax, &quoted)) {
    return "unsafe file name for the command interpreter";
  }
  return "EXTRACT command of archiver " + archiver_->Name + " is too long";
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

std::string BundleUnpacker::ArchiverFailure(
    const ArchiverRunResult& run) const {
  if (run.kind == ArchiverRunResult::Kind::kExecFailed) {
    return "failed to extract, exec rc=#" + std::to_string(run.code);
  }
  return archiver_->Name + " archiver reported rc=#" + std::to_string(run.code);
}

// Tells a bundle that the archiver could not extract from a local fault
// the archiver met. Only a bundle whose archive is at fault is set aside:
// one kept for a local fault is tried again once the fault is mended.
Outcome BundleUnpacker::FailedRun(const ArchiverRunResult& run) const {
  const std::string reason = ArchiverFailure(run);
  // The command interpreter or the archiver program cannot be started.
  if (run.kind == ArchiverRunResult::Kind::kExecFailed) return KeptFor(reason);
  if (run.code == 126 || run.code == 127) {
    return KeptFor(reason + ", the archiver cannot be run", false);
  }
  if (run.code == kFileSizeLimitExit) {
    return KeptFor(reason + ", a file size limit is in force");
  }
  const int64_t free = FreeDiskSpace(StripBackslash(config_.UnpackDir));
  const int64_t needed =
      std::max<int64_t>(kMinFreeForExtraction,
                        kExpansionFactor * std::max(0, FileSizeOf(bundle_)));
  if (free >= 0 && free < needed) {
    return KeptFor(reason + ", only " + std::to_string(free) +
                   " bytes free in " + StripBackslash(config_.UnpackDir));
  }
  return SetAsideFor(reason);
}

// Gathers the packets of a good extraction in the work directory, on the
// disk, with the note that tells a later run which bundle they came from;
// an empty message when all is ready for the move.
Outcome BundleUnpacker::Prepare() {
  std::string failed;
  const int64_t free = FreeDiskSpace(work_->Path());
  if (free >= 0 && free < kMinFreeAfterExtraction) {
    return KeptFor("no space left in " + StripBackslash(config_.UnpackDir));
  }
  if (!GatherPackets(work_->ArchiverDir(), work_->Path(), &failed)) {
    return KeptFor("failed to move \"" + failed + "\"");
  }
  std::string why;
  if (!SyncPackets(work_->Path(), &why)) return KeptFor(why);
  DeliveryNote note;
  if (!ReadFileIdentity(bundle_, &note) ||
      !WriteDeliveryNote(work_->Path(), note)) {
    return KeptFor("unable to write in " + work_->Path());
  }
  return {Fate::kDone, "", false};
}

// Moves the packets of a good extraction into UnpackDir, all or none (a
// run killed on the way is finished by the next one, see DeliveryNote),
// and deletes the bundle.
Outcome BundleUnpacker::Deliver() {
  const Outcome prepared = Prepare();
  if (prepared.fate != Fate::kDone) return prepared;
  std::string failed;
  if (!DeliverPackets(work_->Path(), config_.UnpackDir, &failed)) {
    // The note stays with the rest: the next run delivers it.
    work_->Keep();
    return KeptFor("failed to move \"" + failed + "\"");
  }
  const std::string why = SyncDelivered(config_.UnpackDir);
  if (!why.empty()) {
    // The note stays: the next run erases the bundle once the packets are
    // surely on disk, and delivers none of them twice.
    work_->Keep();
    return KeptFor(why);
  }
  const bool erased = EraseFile(bundle_);
  // The note goes only after the bundle: a run killed in between leaves it
  // to the next run, which erases the bundle instead of unpacking it again.
  RemoveDeliveryNote(work_->Path());
  if (!erased) {
    return {Fate::kDone, "failed to erase \"" + bundle_ + "\"", false};
  }
  return {Fate::kDone, "", false};
}

// Extracts the bundle with the archiver in the private directory and
// delivers its packets after a good run. What a failed or stopped run
// extracted is removed, never delivered.
Outcome BundleUnpacker::RunExtraction() {
  std::string command;
  if (!ExpandCommandTemplate(*archiver_->ExtractCommand, bundle_, kPacketSpec,
                             &command)) {
    return SetAsideFor(RefusalMessage());
  }
  if (const int rc = work_->Claim()) {
    return KeptFor("unable to make a work directory in " +
                   StripBackslash(config_.UnpackDir) + ", rc=#" +
                   std::to_string(rc));
  }
  ArchiverRunResult run;
  if (!RunIn(work_->ArchiverDir(), command, config_.QuietRedirection(), &run)) {
    return KeptFor("unable to enter " + work_->ArchiverDir());
  }
  Outcome outcome;
  if (InterruptRequested()) {
    outcome = KeptFor("stopped by an interrupt");
  } else if (run.kind != ArchiverRunResult::Kind::kSucceeded) {
    outcome = FailedRun(run);
  } else {
    outcome = Deliver();
  }
  if (!work_->Clear() && outcome.fate == Fate::kDone) {
    Log(kMarkError, "unable to empty " + work_->ArchiverDir());
  }
  return outcome;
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
std::string BundleUnpacker::SetAside() const {
  std::string target = SetAsideName(bundle_);
  if (RenameFile(bundle_, target) == 0) return "renamed to " + target;
  return "unable to rename to " + target;
}

Outcome BundleUnpacker::Treat() {
  if (archiver_ == nullptr) return SetAsideFor("unrecognized type of archive");
  if (!archiver_->ExtractCommand) {
    return SetAsideFor("no EXTRACT defined for archiver " + archiver_->Name);
  }
  return RunExtraction();
}

bool BundleUnpacker::Unpack() {
  FileClaim claim;
  // Another run at this very bundle delivers it; this one leaves it.
  if (claim.Acquire(bundle_) == ClaimResult::kTaken) return true;
  // A run killed at this bundle since this one began may have delivered
  // its packets already.
  if (FinishStoppedDelivery(config_, bundle_)) return true;
  if (!Recognise()) {
    LogTrouble(LogFileOf(config_), kMarkUnpack,
               ExtractFileName(bundle_) + ": unable to open, rc=#" +
                   std::to_string(kOpenFailedStatus));
    return true;
  }
  return Report(Treat());
}

// Finds the archiver by the bundle's signature; false when the bundle
// cannot be opened.
bool BundleUnpacker::Recognise() {
  ByteFile file;
  if (file.Open(bundle_, ByteFile::Mode::kReadShared) != 0) return false;
  archiver_ = FindArchiverBySignature(config_.Archivers, &file);
  // Closed before any archiver runs and before the bundle is moved.
  file.Close();
  return true;
}

// Writes the bundle's lines: the fault, if any, and then what became of
// the bundle. Gives whether the command may go on.
bool BundleUnpacker::Report(Outcome outcome) const {
  const std::string display = ExtractFileName(bundle_);
  if (outcome.fate != Fate::kDone && !outcome.message.empty()) {
    Log(kMarkError, display + ": " + outcome.message);
  }
  if (outcome.fate == Fate::kSetAside) outcome.message = SetAside();
  if (outcome.fate == Fate::kKept) outcome.message = "kept for a later run";
  if (outcome.message.empty()) {
    Log(kMarkUnpack, display + " (" + archiver_->Name + ")");
  } else {
    LogTrouble(LogFileOf(config_), kMarkUnpack,
               display + ": " + outcome.message);
  }
  return !outcome.stop;
}

void BundleUnpacker::Log(char mark, const std::string& message) const {
  LogLine(LogFileOf(config_), mark, message);
}

// An inbound that cannot be read looks empty to the scan; say why, once per
// run.
void TellUnreadableIncomingDir(const Config& config) {
  const int rc = DirectoryListError(config.IncomingDir);
  if (rc == 0) return;
  const std::string problem = "Unable to read IncomingDir \"" +
                              config.IncomingDir + "\": " + ErrorText(rc);
  if (config.FirstTelling(problem)) {
    LogTrouble(LogFileOf(config), kMarkError, problem);
  }
}

}  // namespace

void Unpack(const Config& config) {
  // An interrupt stops the run between items; one that arrives while an
  // archiver works stops the archiver, and its bundle stays as it was.
  if (InterruptRequested()) return;
  // Before the scan: a finished delivery deletes its bundle.
  RecoverWorkDirs(config);
  std::vector<std::string> bundles = ScanBundles(config);
  if (bundles.empty()) {
    TellUnreadableIncomingDir(config);
    LogLine(LogFileOf(config), kMarkUnpack, "Nothing to unpack.");
    return;
  }
  ExtractionDir work(config.UnpackDir);
  for (const std::string& bundle : bundles) {
    if (InterruptRequested()) break;
    if (!BundleUnpacker(config, &work, bundle).Unpack()) break;
  }
  const std::string work_dir = work.Path();
  if (!work.Remove()) {
    LogLine(LogFileOf(config), kMarkError, "unable to remove " + work_dir);
  }
}

}  // namespace bundor
