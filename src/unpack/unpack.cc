#include "unpack/unpack.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"
#include "archivers/builtin_extract.h"
#include "archivers/member_list.h"
#include "config/config.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/run_summary.h"
#include "unpack/bundle_alias.h"
#include "unpack/extract_dir.h"
#include "unpack/packet_check.h"
#include "unpack/unpack_group.h"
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
  kWaiting,   // still arriving: left as it is for a later run
  kPending,   // extracted, its delivery waits for the group (UnpackGroup)
};

// The fate of a bundle and the message of its lines (empty when it was
// extracted and deleted).
struct Outcome {
  Fate fate = Fate::kSetAside;
  std::string message;
};

std::string LogFileOf(const Config& config) {
  return config.LogFile.value_or("");
}

Outcome SetAsideFor(const std::string& message) {
  return {Fate::kSetAside, message};
}
// A fault of this bundle or of this machine keeps the bundle; the run goes
// on with the others.
Outcome KeptFor(const std::string& message) { return {Fate::kKept, message}; }

// Packets left out by an EXTRACT command that are asked for by name, at
// most.
constexpr size_t kMaxSecondRuns = 32;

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
  // a local fault or while it is still arriving, and writes its lines;
  // gives what became of it.
  Fate Unpack();

  // A bundle whose delivery waits (Fate::kPending) goes to the group with
  // its claim and the slot of the work directory that holds its packets.
  GroupedBundle ForGroup() {
    GroupedBundle grouped;
    grouped.claim = std::move(claim_);
    grouped.run_dir = work_;
    grouped.work = slot_;
    grouped.bundle = bundle_;
    grouped.archiver = archiver_->Name;
    return grouped;
  }

 private:
  bool Recognise();
  Outcome Treat();
  Outcome Arriving(const std::string& why) const;
  Outcome Extract();
  Outcome RunExtraction();
  Outcome RunCommand(const std::string& archive);
  Outcome CheckCommandResult();
  Outcome ExtractMissing(const std::vector<std::string>& missing);
  Outcome RunBuiltin();
  Outcome BuiltinResult(const BuiltinExtraction& result);
  std::string ArchiverFailure(const ArchiverRunResult& run) const;
  Outcome FailedRun(const ArchiverRunResult& run) const;
  Outcome FailedRun(const std::string& command, const ArchiverRunResult& run);
  Outcome Prepare();
  Outcome Deliver();
  Fate Report(Outcome outcome) const;
  std::string SetAside() const;
  void Log(char mark, const std::string& message) const;

  const Config& config_;
  ExtractionDir* work_;
  const std::string bundle_;
  const ArchiverDef* archiver_ = nullptr;  // none when not recognised
  MemberList list_;    // what the bundle holds, read before extraction
  std::string alias_;  // the name an EXTRACT command is given for %a
  std::string slot_;   // that holds the packets of a delivery in wait
  // For the log alone, after the bundle's lines: what a failed EXTRACT
  // run was and said.
  std::vector<std::string> run_detail_;
  std::unique_ptr<FileClaim> claim_ = std::make_unique<FileClaim>();
};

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
  const std::string words = RunFailureWords(run);
  const std::string told = words.empty() ? "" : ", " + words;
  if (run.kind == ArchiverRunResult::Kind::kExecFailed) {
    return "failed to extract, exec rc=#" + std::to_string(run.code) + told;
  }
  return archiver_->Name + " archiver reported rc=#" +
         std::to_string(run.code) + told;
}

Outcome BundleUnpacker::FailedRun(const std::string& command,
                                  const ArchiverRunResult& run) {
  run_detail_ = RunDetailLines(command, run);
  return FailedRun(run);
}

// Tells a bundle that the archiver could not extract from a local fault
// the archiver met. Only a bundle whose archive is at fault is set aside:
// one kept for a local fault is tried again once the fault is mended.
Outcome BundleUnpacker::FailedRun(const ArchiverRunResult& run) const {
  const std::string reason = ArchiverFailure(run);
  // The command interpreter or the archiver program cannot be started.
  if (run.kind == ArchiverRunResult::Kind::kExecFailed) return KeptFor(reason);
  // The words of the exit code tell why these are kept.
  if (run.code == 126 || run.code == 127) return KeptFor(reason);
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

// Gathers the packets of a good extraction in the work directory with the
// note that tells a later run which bundle they came from, both made
// durable by the group's barrier; an empty message when all is ready.
Outcome BundleUnpacker::Prepare() {
  std::string failed;
  const int64_t free = FreeDiskSpace(work_->Path());
  if (free >= 0 && free < kMinFreeAfterExtraction) {
    return KeptFor("no space left in " + StripBackslash(config_.UnpackDir));
  }
  if (!work_->GatherIntoSlot(&failed)) {
    return KeptFor("failed to move \"" + failed + "\"");
  }
  DeliveryNote note;
  if (!ReadFileIdentity(bundle_, &note) ||
      !WriteDeliveryNote(work_->Slot(), note, false)) {
    return KeptFor("unable to write in " + work_->Slot());
  }
  return {Fate::kDone, ""};
}

// Readies the packets of a good extraction for the group, which moves them
// into UnpackDir, all or none (a run killed on the way is finished by the
// next one, see DeliveryNote), and deletes the bundle.
Outcome BundleUnpacker::Deliver() {
  const Outcome prepared = Prepare();
  if (prepared.fate != Fate::kDone) return prepared;
  slot_ = work_->TakeSlot();
  return {Fate::kPending, ""};
}

// Runs the EXTRACT command on `archive` (a name inside the work directory)
// in the archiver's directory; checks and delivers what a good run left.
// What a failed or stopped run extracted is removed, never delivered.
Outcome BundleUnpacker::RunCommand(const std::string& archive) {
  std::string command;
  if (!ExpandCommandTemplate(*archiver_->ExtractCommand, archive, kPacketSpec,
                             &command)) {
    // The command holds only names Bundor chose: a fault of the template
    // or of the length of UnpackDir, not of the bundle.
    return KeptFor("EXTRACT command of archiver " + archiver_->Name +
                   " is too long");
  }
  ArchiverRunResult run;
  if (!RunIn(work_->ArchiverDir(), command, config_.QuietRedirection(), &run)) {
    return KeptFor("unable to enter " + work_->ArchiverDir());
  }
  if (InterruptRequested()) return KeptFor("stopped by an interrupt");
  if (run.kind != ArchiverRunResult::Kind::kSucceeded) {
    return FailedRun(command, run);
  }
  return CheckCommandResult();
}

// What a good command run left, against the member list: too much is set
// aside; packets it left out are taken by the built-in engine where it
// reads the format, else the bundle stays.
Outcome BundleUnpacker::CheckCommandResult() {
  const ExtractLimits& limits = config_.UnpackLimits;
  if (TreeSize(work_->ArchiverDir()) > limits.bundle) {
    return SetAsideFor("extracted over " + std::to_string(limits.bundle) +
                       " bytes");
  }
  const std::vector<FoundPacket> found = PacketFilesBelow(work_->ArchiverDir());
  for (const FoundPacket& packet : found) {
    if (packet.size > limits.packet) {
      return SetAsideFor("packet " + packet.name + " over " +
                         std::to_string(limits.packet) + " bytes");
    }
  }
  if (list_.kind != MemberListKind::kComplete) return Deliver();
  const std::vector<std::string> missing =
      MissingPackets(list_, found, NameMatch::kLastName);
  if (missing.empty()) return Deliver();
  if (BuiltinEngineReads(bundle_)) {
    if (!work_->ClearSlot() || work_->ClaimSlot() != 0) {
      return KeptFor("unable to empty " + work_->ArchiverDir());
    }
    return RunBuiltin();
  }
  return ExtractMissing(missing);
}

// A name the EXTRACT command may be given for %f: letters, digits and
// . _ - / only, no option, no absolute path, no way up, no wildcard.
bool IsPlainMemberName(const std::string& name) {
  if (name.empty() || name[0] == '-' || name[0] == '/' ||
      name.find("..") != std::string::npos) {
    return false;
  }
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                       c == '-' || c == '/';
    if (!plain) return false;
  }
  return true;
}

// Runs the command once more for each packet it left out, by its exact
// name, each into a directory of its own beside what the first run left;
// the bundle stays when a packet is still missing after that.
Outcome BundleUnpacker::ExtractMissing(
    const std::vector<std::string>& missing) {
  const std::string text = "packets not extracted by the EXTRACT command: " +
                           NameListForLog(missing);
  if (missing.size() > kMaxSecondRuns) return KeptFor(text);
  for (size_t i = 0; i < missing.size(); ++i) {
    if (!IsPlainMemberName(missing[i])) return KeptFor(text);
    const std::string dir =
        AddBackslash(work_->ArchiverDir()) + ".again-" + std::to_string(i);
    std::string command;
    ArchiverRunResult run;
    if (CreateDir(dir) != 0 ||
        !ExpandCommandTemplate(*archiver_->ExtractCommand, alias_, missing[i],
                               &command) ||
        !RunIn(dir, command, config_.QuietRedirection(), &run) ||
        run.kind != ArchiverRunResult::Kind::kSucceeded) {
      return KeptFor(text);
    }
  }
  if (InterruptRequested()) return KeptFor("stopped by an interrupt");
  const std::vector<std::string> still = MissingPackets(
      list_, PacketFilesBelow(work_->ArchiverDir()), NameMatch::kLastName);
  if (!still.empty()) {
    return KeptFor("packets not extracted by the EXTRACT command: " +
                   NameListForLog(still));
  }
  return Deliver();
}

// Bundor's own engine: every packet of the bundle, within the limits.
Outcome BundleUnpacker::RunBuiltin() {
  return BuiltinResult(ExtractPacketsBuiltin(bundle_, work_->ArchiverDir(),
                                             config_.UnpackLimits));
}

// What the built-in engine extracted, against the member list.
Outcome BundleUnpacker::BuiltinResult(const BuiltinExtraction& result) {
  using Kind = BuiltinExtraction::Kind;
  if (InterruptRequested()) return KeptFor("stopped by an interrupt");
  switch (result.kind) {
    case Kind::kDone:
      break;
    case Kind::kDamaged:
      return SetAsideFor("damaged bundle: " + result.reason);
    case Kind::kTooBig:
      return SetAsideFor("too big: " + result.reason);
    default:
      return KeptFor(result.reason);
  }
  std::vector<FoundPacket> found;
  for (const ExtractedPacket& p : result.packets) {
    found.push_back({p.member, p.size});
  }
  const std::vector<std::string> missing =
      MissingPackets(list_, found, NameMatch::kStoredName);
  if (!missing.empty()) {
    return KeptFor("packets not extracted: " + NameListForLog(missing));
  }
  return Deliver();
}

// Extracts the bundle by the built-in engine or by the EXTRACT command
// (given a name Bundor chose, never the received one) and delivers its
// packets.
Outcome BundleUnpacker::RunExtraction() {
  if (const int rc = work_->ClaimSlot()) {
    return KeptFor("unable to make a work directory in " +
                   StripBackslash(config_.UnpackDir) + ", rc=#" +
                   std::to_string(rc));
  }
  if (archiver_->Builtin) {
    const BuiltinExtraction result = ExtractPacketsBuiltin(
        bundle_, work_->ArchiverDir(), config_.UnpackLimits);
    // A format the engine does not read goes to the EXTRACT command.
    if (result.kind != BuiltinExtraction::Kind::kNoEngine ||
        !archiver_->ExtractCommand) {
      return BuiltinResult(result);
    }
  }
  BundleAlias alias;
  if (const int rc = alias.Make(bundle_, work_->Slot())) {
    return KeptFor("unable to link the bundle into " + work_->Slot() +
                   ", rc=#" + std::to_string(rc));
  }
  alias_ = alias.Path();
  return RunCommand(alias_);
}

// Extracts and delivers; empties the work directory for the next bundle
// (a delivery in wait has taken its slot out of it).
Outcome BundleUnpacker::Extract() {
  const Outcome outcome = RunExtraction();
  const std::string archiver_dir = work_->ArchiverDir();
  if (!work_->ClearSlot() && outcome.fate == Fate::kPending) {
    Log(kMarkError, "unable to empty " + archiver_dir);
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

// A bundle that does not read to its end, or that another process
// writes, is left for a later run; one that stays damaged and unchanged
// for longer than UNPACKWAIT is set aside.
Outcome BundleUnpacker::Arriving(const std::string& why) const {
  const int64_t age = SecondsSinceChange(bundle_);
  const bool written = FindWriter(bundle_) == WriterState::kWriting;
  if (!written && age >= int64_t{60} * config_.UnpackWaitMinutes) {
    if (config_.UnpackWaitMinutes == 0) return SetAsideFor(why);
    return SetAsideFor(why + ", unchanged for " + std::to_string(age / 60) +
                       " minutes");
  }
  return {Fate::kWaiting, why + ", left for a later run"};
}

Outcome BundleUnpacker::Treat() {
  if (archiver_ == nullptr) return SetAsideFor("unrecognized type of archive");
  list_ = ReadMemberList(bundle_);
  if (list_.kind == MemberListKind::kIncomplete) {
    return Arriving("incomplete: " + list_.reason);
  }
  if (!archiver_->ExtractCommand &&
      !(archiver_->Builtin && BuiltinEngineReads(bundle_))) {
    return SetAsideFor("no EXTRACT defined for archiver " + archiver_->Name);
  }
  return Extract();
}

// Says once per run when this machine cannot tell whether a bundle is
// still being written.
void TellNoWriterCheck(const Config& config) {
  const std::string problem =
      "Unable to tell whether a mailer still writes the bundles in " +
      StripBackslash(config.IncomingDir) +
      " (no file lease here): a bundle counts as arrived when it reads to "
      "its end";
  if (FirstTelling(problem)) {
    LogLine(LogFileOf(config), kMarkError, problem);
  }
}

Fate BundleUnpacker::Unpack() {
  // Another run at this very bundle delivers it; this one leaves it.
  if (claim_->Acquire(bundle_) == ClaimResult::kTaken) return Fate::kDone;
  // A run killed at this bundle since this one began may have delivered
  // its packets already.
  if (FinishStoppedDelivery(config_, bundle_)) return Fate::kDone;
  // Opened first: a bundle that cannot be read says so, not that no lease
  // can be had on it.
  if (!Recognise()) {
    LogTrouble(LogFileOf(config_), kMarkUnpack,
               ExtractFileName(bundle_) + ": unable to open, rc=#" +
                   std::to_string(kOpenFailedStatus));
    return Fate::kKept;
  }
  const WriterState writer = FindWriter(bundle_);
  if (writer == WriterState::kWriting) {
    return Report(
        {Fate::kWaiting, "another process writes it, left for a later run"});
  }
  if (writer == WriterState::kUnknown) TellNoWriterCheck(config_);
  if (FileSizeOf(bundle_) == 0) return Report(Arriving("empty file"));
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
// the bundle (one "!" line for a bundle still arriving). Gives its fate.
Fate BundleUnpacker::Report(Outcome outcome) const {
  const std::string display = ExtractFileName(bundle_);
  if (outcome.fate == Fate::kPending) return outcome.fate;
  if (outcome.fate == Fate::kWaiting) {
    Log(kMarkError, display + ": " + outcome.message);
    return outcome.fate;
  }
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
  for (const std::string& line : run_detail_) {
    LogDetail(LogFileOf(config_), kMarkError, line);
  }
  return outcome.fate;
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
  if (FirstTelling(problem)) {
    LogTrouble(LogFileOf(config), kMarkError, problem);
  }
}

// One line at the end of a run that left bundles in the inbound.
void TellKept(const Config& config, int kept, int waiting) {
  if (kept + waiting == 0) return;
  LogLine(LogFileOf(config), kMarkUnpack,
          std::to_string(kept + waiting) + " bundle(s) kept for a later run: " +
              std::to_string(waiting) + " still arriving, " +
              std::to_string(kept) + " by a fault (see the lines above)");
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
  RunSummary summary("UNPACK");
  // One work directory for the run: each bundle has a slot in it.
  auto work = std::make_unique<ExtractionDir>(config.UnpackDir);
  UnpackGroup group(config);
  int kept = 0;
  int waiting = 0;
  for (const std::string& bundle : bundles) {
    if (InterruptRequested()) break;
    BundleUnpacker unpacker(config, work.get(), bundle);
    const Fate fate = unpacker.Unpack();
    kept += fate == Fate::kKept ? 1 : 0;
    waiting += fate == Fate::kWaiting ? 1 : 0;
    if (fate != Fate::kPending) continue;
    group.Add(unpacker.ForGroup());
    if (group.Due()) kept += group.Finish();
  }
  kept += group.Finish();
  const std::string work_dir = work->Path();
  if (!work->Remove()) {
    LogLine(LogFileOf(config), kMarkError, "unable to remove " + work_dir);
  }
  // An interrupted run says only that it stopped.
  if (InterruptRequested()) return;
  TellKept(config, kept, waiting);
  // For the log alone: the console has shown every line of it.
  LogDetail(LogFileOf(config), kMarkUnpack, summary.Line(false));
}

}  // namespace bundor
