#include "pack/destination_packer.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "archivers/archiver_run.h"
#include "archivers/zip_adds.h"
#include "config/config.h"
#include "outbound/flow_file_area.h"
#include "pack/add_record.h"
#include "pack/bundle_members.h"
#include "pack/bundle_update.h"
#include "pack/pack_group.h"
#include "pack/packet_scan.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/command_start.h"
#include "support/platform/platform.h"
#include "support/run_summary.h"
#include "support/text.h"

namespace bundor {

namespace {

BundleRequest MakeRequest(const Config& config, const Destination& d) {
  BundleRequest request;
  request.Own = config.MainDomainAddress;
  request.Destination = d.DomainAddress;
  request.Flavour = config.EffectiveFlavour(d);
  request.NameFormat = config.NameFormat;
  request.SizeLimit = config.AddMode ? config.MaxArchive : 0;
  request.CreateUniqueIfLocked = config.CreateUniqueIfLocked;
  request.CreateUniqueIfExhausted = config.CreateUniqueIfExhausted;
  return request;
}

// The bundle as it is on disk, so that the archiver adds to the very file
// a flow file lists; a new bundle's file name is written in lower case, in
// the directory as it is on disk.
// `free`: the name was just found to be no file's, so only its directory is
// looked up.
std::string BundleOnDisk(const std::string& bundle, bool free) {
  const std::string on_disk =
      free ? AddBackslash(NameOnDisk(ExtractDirectory(bundle))) +
                 ExtractFileName(bundle)
           : NameOnDisk(bundle);
  if (!free && FileExists(on_disk)) return on_disk;
  return AddBackslash(ExtractDirectory(on_disk)) +
         LowerString(ExtractFileName(on_disk));
}

uint8_t SendMarkOf(SentBehavior behavior) {
  return behavior == SentBehavior::kTruncate ? kSendMarkTruncate
                                             : kSendMarkKill;
}

std::string RcText(int rc) { return ", rc=#" + std::to_string(rc); }

std::string RunErrorText(const ArchiverRunResult& run) {
  const std::string words = RunFailureWords(run);
  const std::string told = words.empty() ? "" : ", " + words;
  if (run.kind == ArchiverRunResult::Kind::kExecFailed) {
    return "failed to pack, exec rc=#" + std::to_string(run.code) + told;
  }
  return "archiver reported rc=#" + std::to_string(run.code) + told;
}

// Renames the packet in PktDir to a fresh name; false when no fresh name
// could be taken.
bool GiveFreshName(const std::string& work, const std::string& bundle,
                   BundleMembers* members, std::string* member) {
  // Another run packing at the same time gives names from the same clock
  // in the same directory; a name it holds just now is passed over.
  constexpr int kTries = 100;
  const std::string directory = AddBackslash(ExtractDirectory(work));
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string fresh = directory + members->FreshName(bundle);
    if (RenameFile(work, fresh) == 0) {
      *member = fresh;
      return true;
    }
    if (!FileExists(fresh)) return false;  // not for the name
  }
  return false;
}

}  // namespace

DestinationPacker::DestinationPacker(const Config& config,
                                     OutboundArea* outbound,
                                     const DestinationPackets& found,
                                     BundleMembers* members, PackGroup* group)
    : config_(&config),
      destination_(found.destination),
      packets_found_(found.packets),
      outbound_(outbound),
      archiver_(*config.EffectiveArchiver(found.destination)),
      members_(members),
      request_(MakeRequest(config, found.destination)),
      group_(group) {}

DestinationPacker::~DestinationPacker() {
  for (const std::string& bundle : known_bundles_) members_->Forget(bundle);
}

PacketOutcome DestinationPacker::PackPacket(const std::string& path) {
  const PacketNames names = NamesOf(path);
  const NotReady not_ready = MakeReady(names);
  if (!not_ready.empty()) {
    LogNotReady(not_ready);
    return PacketOutcome::kGoOn;
  }
  return Add({names});
}

PacketOutcome DestinationPacker::Add(const ReadyPackets& packets) {
  if (!archiver_.AddCommand && !UsesBuiltinZip()) {
    // An archiver may be defined for unpacking only.
    Finish(packets, {}, "no ADD defined for archiver " + archiver_.Name);
    return PacketOutcome::kGoOn;
  }
  // The bundle of the add in hand is not what the disk shows until the
  // group is finished: a second add of the destination waits for that.
  if (group_->Holds(this)) group_->Finish();
  if (!ChooseBundle()) {
    PutBack(packets);
    return PacketOutcome::kStop;
  }
  if (packets.size() > 1 && !WithinSizeLimit(packets)) {
    return AddEachAlone(packets);
  }
  std::vector<std::string> files;
  std::string error = NameMembers(packets, &files);
  if (error.empty()) error = RunArchiver(files);
  if (!error.empty() && packets.size() > 1) {
    UndoFreshNames(packets, files);
    return AddEachAlone(packets);
  }
  if (!error.empty()) {
    Finish(packets, files, error);
    return PacketOutcome::kGoOn;
  }
  // The group puts the bundle in place, lists it and erases the packets.
  in_hand_ = true;
  packets_ = packets;
  files_ = files;
  unfinished_.clear();
  group_->Join(this);
  return PacketOutcome::kGoOn;
}

bool DestinationPacker::AddsSeveralAtOnce() const {
  return UsesBuiltinZip() || AddTakesSeveralFiles(archiver_);
}

// Where the build has no built-in engine, the block's ADD command runs;
// and for a block whose bundles are no zip archives (its signature is not
// the zip one), BUILTIN chooses the built-in extraction only.
bool DestinationPacker::UsesBuiltinZip() const {
  return archiver_.Builtin && BuiltinZipAdds() &&
         archiver_.SignatureOffset == 0 &&
         archiver_.Signature == std::string("PK\x03\x04", 4);
}

void DestinationPacker::PutBack(const ReadyPackets& packets, std::size_t from) {
  for (std::size_t i = from; i < packets.size(); ++i) {
    if (packets[i].is_out) RestoreOutName(packets[i]);
  }
}

// Finds the bundle of the add in hand; false (and logged) when no name can
// be found, which holds for every later packet of the destination too.
bool DestinationPacker::ChooseBundle() {
  outbound_->EnsureDirectory(destination_.DomainAddress, request_.Flavour);
  std::string found;
  const bool found_name = outbound_->FindBundleName(&request_, &found);
  for (const std::string& notice : outbound_->TakeNotices()) {
    Log(kMarkError, notice);
  }
  if (!found_name) {
    Trouble(kMarkPack, "Unable to think out bundle name");
    return false;
  }
  bundle_ = BundleOnDisk(found, request_.NameIsFree);
  // A name found free stays new: a file that appeared under it since is
  // another run's bundle for another node (time names of one second).
  existed_ = !request_.IsNewBundle && FileExists(bundle_);
  return !existed_ || KnowMembers();
}

// Reads the members of the existing bundle, so that no fresh name meets
// one of them. A bundle whose members cannot be read takes nothing more:
// the packet goes into a new bundle under the next free name. False (and
// logged) when there is none.
bool DestinationPacker::KnowMembers() {
  const std::string why = members_->Learn(bundle_);
  if (why.empty()) {
    known_bundles_.insert(bundle_);
    return true;
  }
  Trouble(kMarkError, ExtractFileName(bundle_) + ": " + why +
                          "; a new bundle is started beside it");
  if (StartNewBundle()) return true;
  Trouble(kMarkPack, "Unable to think out bundle name");
  return false;
}

// With a size limit, the bundle takes several packets in one run only when
// it stays within the limit with all of them.
bool DestinationPacker::WithinSizeLimit(const ReadyPackets& packets) const {
  if (request_.SizeLimit == 0) return true;
  int64_t total = existed_ ? FileSizeOf(bundle_) : 0;
  for (const PacketNames& packet : packets) total += FileSizeOf(packet.work);
  return total <= request_.SizeLimit;
}

// One run per packet, as without ADDMANY.
PacketOutcome DestinationPacker::AddEachAlone(const ReadyPackets& packets) {
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (Add({packets[i]}) == PacketOutcome::kStop || InterruptRequested()) {
      PutBack(packets, i + 1);
      return PacketOutcome::kStop;
    }
  }
  return PacketOutcome::kGoOn;
}

// The names under which the packets go into the bundle: their own, or a
// fresh one where the bundle may hold that name already (see
// BundleMembers), or where an earlier packet of the run has it. The names
// given so far go to *files also when one could not be given.
std::string DestinationPacker::NameMembers(const ReadyPackets& packets,
                                           std::vector<std::string>* files) {
  std::set<std::string> taken;
  for (const PacketNames& packet : packets) {
    const std::string name = ExtractFileName(packet.work);
    std::string member = packet.work;
    if ((members_->NeedsFreshName(bundle_, name, existed_) ||
         taken.count(LowerString(name)) != 0) &&
        !GiveFreshName(packet.work, bundle_, members_, &member)) {
      return "unable to give the packet a name of its own";
    }
    taken.insert(LowerString(ExtractFileName(member)));
    files->push_back(member);
  }
  return "";
}

// Gives the packets that went by a fresh name their names back.
void DestinationPacker::UndoFreshNames(const ReadyPackets& packets,
                                       const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& work = packets[i].work;
    if (files[i] != work && RenameFile(files[i], work) != 0) {
      Trouble(kMarkPack, "Unable to rename " + files[i] + " to " + work);
    }
  }
}

// Runs the ADD command on a copy of the bundle and puts the copy in the
// bundle's place (see BundleUpdate); "" on success, else the error. A new
// bundle that had to take another name is announced under that name. An
// existing bundle that another process has open, or opens meanwhile, is
// left as it is, and the packets go into a new bundle beside it.
std::string DestinationPacker::RunArchiver(
    const std::vector<std::string>& files) {
  for (;;) {
    bool in_use = false;
    const std::string error = UpdateBundle(files, &in_use);
    if (!in_use) return error;
    if (!StartNewBundle()) return "no free name beside " + bundle_;
  }
}

// One update of the bundle in hand; *in_use when it was given up because
// another process has the bundle open. A new bundle's copy waits for the
// group's barrier; an existing bundle is replaced now (see PackGroup).
std::string DestinationPacker::UpdateBundle(
    const std::vector<std::string>& files, bool* in_use) {
  // Two adds of the group never share one copy's name.
  if (group_->HoldsCopyOf(bundle_)) group_->Finish();
  auto update = std::make_unique<BundleUpdate>();
  if (const int rc = update->Begin(bundle_, !existed_)) {
    return "unable to copy " + bundle_ + RcText(rc);
  }
  if (existed_ && !Watched(update.get())) {
    *in_use = true;
    return "";
  }
  std::string error = UsesBuiltinZip()
                          ? AddToZip(update->WorkPath(), files)
                          : RunAddCommand(update->WorkPath(), files);
  if (!error.empty()) return error;
  const std::string record = NextRecordPath();
  if (!existed_) return WaitForGroup(std::move(update), record, files);
  error = Replace(update.get(), record, files);
  if (!error.empty()) {
    // The record goes before the copy: a record without its copy says
    // that the bundle is in place.
    const std::string kept = RemoveAddRecord(record);
    if (!kept.empty()) Log(kMarkError, kept);
    *in_use = update->OpenedMeanwhile();
    if (*in_use) {
      Trouble(kMarkError, error + "; a new bundle is started beside it");
    }
    return error;
  }
  record_ = record;
  return "";
}

// Writes the record of a new bundle's add, unsynced, and keeps the copy
// for the group's barrier; "" on success, else the error.
std::string DestinationPacker::WaitForGroup(
    std::unique_ptr<BundleUpdate> update, const std::string& record,
    const std::vector<std::string>& files) {
  const std::string error =
      WriteRecord(record, bundle_, update->WorkPath(), files, false);
  if (!error.empty()) {
    const std::string kept = RemoveAddRecord(record);
    if (!kept.empty()) Log(kMarkError, kept);
    return error;
  }
  update->Keep();
  copy_ = std::move(update);
  record_ = record;
  return "";
}

// Replaces the existing bundle by the copy once the copy and the record
// are on disk, by one barrier for both; "" on success, else the error.
std::string DestinationPacker::Replace(BundleUpdate* update,
                                       const std::string& record,
                                       const std::vector<std::string>& files) {
  const std::string work = update->WorkPath();
  return update->Commit(
      [&](const std::string& bundle) {
        std::string error = WriteRecord(record, bundle, work, files, false);
        if (!error.empty()) return error;
        const int rc = SyncTogether({record, work, ExtractDirectory(record)});
        if (rc == 0) return std::string();
        return "unable to write " + work + " to disk" + RcText(rc);
      },
      BundleUpdate::CopySync::kByCaller);
}

// Runs the ADD command on the copy; "" on success, else the error (and
// the detail of the failed run, for the log).
std::string DestinationPacker::RunAddCommand(
    const std::string& bundle_copy, const std::vector<std::string>& files) {
  std::string command;
  std::string error = AddCommand(bundle_copy, files, &command);
  if (!error.empty()) return error;
  const ArchiverRunResult run =
      RunArchiverCommand(command, config_->QuietRedirection());
  if (run.kind != ArchiverRunResult::Kind::kSucceeded) {
    run_detail_ = RunDetailLines(command, run);
    return RunErrorText(run);
  }
  return "";
}

// Watches the existing bundle during its update; false when it must not be
// replaced: another process has it open, or no one can tell here (said
// once per run: such bundles are never replaced, new ones are started).
bool DestinationPacker::Watched(BundleUpdate* update) {
  int error = 0;
  switch (update->Watch(&error)) {
    case WatchStart::kWatching:
      return true;
    case WatchStart::kInUse:
      Trouble(kMarkError, ExtractFileName(bundle_) +
                              " is open in another process; a new bundle is "
                              "started beside it");
      return false;
    case WatchStart::kCannotTell:
      break;
  }
  const std::string told =
      "Unable to tell here whether another process has a bundle open (" +
      ErrorText(error) +
      "): bundles are not replaced, packets go into new bundles";
  if (FirstTelling(told)) Trouble(kMarkError, told);
  return false;
}

// Makes the bundle in hand a new one under the next free name beside the
// one chosen; false when there is none.
bool DestinationPacker::StartNewBundle() {
  if (!NextFreeLastChar(&bundle_)) return false;
  existed_ = false;
  request_.IsNewBundle = true;
  return true;
}

// A record path of this process that no earlier add of the run has used.
std::string DestinationPacker::NextRecordPath() const {
  static int serial = 0;
  return AddRecordPath(ExtractDirectory(bundle_), CurrentProcessId(), ++serial);
}

// Writes the record of the add in hand for the bundle's name `bundle`,
// which the copy `work` takes next; "" on success, else the error.
std::string DestinationPacker::WriteRecord(
    const std::string& path, const std::string& bundle, const std::string& work,
    const std::vector<std::string>& files, bool sync) const {
  AddRecord record;
  record.bundle = bundle;
  record.work = work;
  FlowFileArea* flow_files = outbound_->FlowFiles();
  if ((request_.IsNewBundle || bundle != bundle_) && flow_files != nullptr &&
      (outbound_->Capabilities() & kCapFlowOnNewBundle) != 0) {
    record.flow_file =
        flow_files->FlowFileName(destination_.DomainAddress, request_.Flavour);
    record.send_mark = SendMarkOf(config_->BinkSentBehavior);
  }
  for (const std::string& file : files) {
    record.members.push_back(ExtractFileName(file));
    record.packets.push_back(file);
  }
  const int rc = WriteAddRecord(path, record, sync);
  if (rc == 0) return "";
  return "unable to write " + path + " to disk, rc=#" + std::to_string(rc);
}

// Expands the ADD command; "" on success, else why it could not be built.
// One file goes in a command of at most 255 characters; several in one
// within the platform's limit.
std::string DestinationPacker::AddCommand(const std::string& bundle_copy,
                                          const std::vector<std::string>& files,
                                          std::string* command) const {
  const std::string unsafe =
      "cannot pass the file names safely to the archiver";
  if (files.size() > 1) {
    const std::size_t room =
        MaxCommandLength() - config_->QuietRedirection().size();
    return ExpandAddCommand(*archiver_.AddCommand, bundle_copy, files, room,
                            command)
               ? ""
               : unsafe;
  }
  if (ExpandCommandTemplate(*archiver_.AddCommand, bundle_copy, files[0],
                            command)) {
    return "";
  }
  std::string quoted;
  if (!QuoteForInterpreter(bundle_copy, &quoted) ||
      !QuoteForInterpreter(files[0], &quoted)) {
    return unsafe;
  }
  return "ADD command of archiver " + archiver_.Name + " is too long";
}

// The bundle is announced before its packets are erased: a packet packed
// twice is a duplicate that tossers drop, while a bundle that no flow file
// lists is never sent. A failed announcement therefore keeps the packets
// for the next run, which adds them again and lists the bundle then.
// "" on success (or when nothing is to be listed), else the error.
std::string DestinationPacker::Announce() const {
  FlowFileArea* flow_files = ListingFlowFiles();
  if (flow_files == nullptr) return "";
  const int rc = flow_files->AppendToFlow(
      destination_.DomainAddress, bundle_, request_.Flavour,
      SendMarkOf(config_->BinkSentBehavior), FlowSync::kByCaller);
  if (rc == 0) return "";
  return "unable to list " + bundle_ + " in a flow file, rc=#" +
         std::to_string(rc);
}

// The flow files that list the bundle in hand: those of the outbound for
// a new bundle, where the layout lists bundles; else null.
FlowFileArea* DestinationPacker::ListingFlowFiles() const {
  FlowFileArea* flow_files = outbound_->FlowFiles();
  if (!request_.IsNewBundle || flow_files == nullptr ||
      (outbound_->Capabilities() & kCapFlowOnNewBundle) == 0) {
    return nullptr;
  }
  return flow_files;
}

void DestinationPacker::DurableCopy(std::vector<std::string>* paths) const {
  if (!copy_) return;
  paths->push_back(record_);
  paths->push_back(copy_->WorkPath());
  paths->push_back(ExtractDirectory(record_));
}

// Puts a new bundle's copy in place, under the next free name when another
// run took its name meanwhile (the record then names that one, on disk
// before the rename), and lists the bundle.
void DestinationPacker::PutInPlace(int barrier) {
  if (!in_hand_) return;
  if (copy_ && barrier != 0) {
    return GiveUp("unable to write " + copy_->WorkPath() + " to disk" +
                  RcText(barrier));
  }
  if (copy_) {
    const std::string error = PublishCopy();
    if (!error.empty()) return GiveUp(error);
  }
  // The bundle holds the packets now: whatever fails from here on is
  // finished by the next run from the record, never undone.
  unfinished_ = Announce();
}

std::string DestinationPacker::PublishCopy() {
  const std::string work = copy_->WorkPath();
  const std::string recorded = bundle_;
  const std::string error = copy_->Commit(
      [&](const std::string& bundle) {
        if (bundle == recorded) return std::string();
        return WriteRecord(record_, bundle, work, files_, true);
      },
      BundleUpdate::CopySync::kByCaller);
  if (!error.empty()) return error;
  if (copy_->Bundle() != bundle_) request_.IsNewBundle = true;
  bundle_ = copy_->Bundle();
  copy_.reset();
  return "";
}

// The add is given up before its bundle took its place: the record goes
// before the copy, and the packets stay as they were found.
void DestinationPacker::GiveUp(const std::string& error) {
  const std::string kept = RemoveAddRecord(record_);
  if (!kept.empty()) Log(kMarkError, kept);
  copy_.reset();
  in_hand_ = false;
  Finish(packets_, files_, error);
}

// The packets are erased only once the bundle's name and its flow line
// are on disk.
void DestinationPacker::DurableListing(std::vector<std::string>* paths) const {
  if (!in_hand_) return;
  paths->push_back(ExtractDirectory(bundle_));
  const FlowFileArea* flow_files = ListingFlowFiles();
  if (flow_files == nullptr) return;
  const std::string flow = NameOnDisk(
      flow_files->FlowFileName(destination_.DomainAddress, request_.Flavour));
  paths->push_back(flow);
  paths->push_back(ExtractDirectory(flow));
}

// The packets are counted while they are still there to be measured.
std::vector<std::string> DestinationPacker::Conclude(int barrier) {
  if (!in_hand_) return {};
  in_hand_ = false;
  concluded_ = true;
  if (unfinished_.empty() && barrier != 0) {
    unfinished_ = "unable to write the directory of " + bundle_ + " to disk" +
                  RcText(barrier);
  }
  if (!unfinished_.empty()) return {};
  for (const std::string& file : files_) Count(file);
  std::vector<std::string> erased = std::move(files_);
  files_.clear();
  erased.push_back(record_);
  return erased;
}

bool DestinationPacker::CopyWaitsFor(const std::string& bundle) const {
  return copy_ && UpperString(copy_->Bundle()) == UpperString(bundle);
}

// Logs each packet's failure in order; the packets stay as they were found.
void DestinationPacker::Finish(const ReadyPackets& packets,
                               const std::vector<std::string>& files,
                               const std::string& error) {
  UndoFreshNames(packets, files);
  for (const PacketNames& packet : packets) {
    Trouble(kMarkPack, ExtractFileName(packet.path) + ": " + error);
    if (packet.is_out) RestoreOutName(packet);
  }
  for (const std::string& line : run_detail_) {
    LogDetail(config_->LogFile.value_or(""), kMarkError, line);
  }
  run_detail_.clear();
}

// Logs each added packet in order, with the packets that could not be
// erased, unless the add is unfinished (the bundle could not be listed or
// put on disk for good): then the packets and the record stay for the next
// run, which finishes the add. The record went once every packet was
// erased.
void DestinationPacker::Complete(const ErasedGroup& erased,
                                 std::vector<std::string> files) {
  if (!concluded_) return;
  concluded_ = false;
  // The packets first, as Conclude gave them; an unfinished add kept its own.
  if (!files.empty()) files_ = std::move(files);
  const bool listed = unfinished_.empty();
  if (!listed) {
    Trouble(kMarkError, ExtractFileName(bundle_) + ": " + unfinished_ +
                            "; the next run finishes the add");
  }
  bool finished = listed;
  for (std::size_t i = 0; i < packets_.size(); ++i) {
    if (listed && !Erased(i, erased)) {
      Trouble(kMarkError, "Unable to erase \"" + files_[i] + "\"");
      finished = false;
    }
    members_->Added(bundle_, ExtractFileName(files_[i]), !existed_);
    known_bundles_.insert(bundle_);
    Log(kMarkPack, ExtractFileName(packets_[i].path) + " -> " +
                       ExtractFileName(bundle_) + " (" + archiver_.Name + ")");
  }
  if (!finished) return;
  const std::string kept = RemovedAddRecord(record_, erased.error);
  if (!kept.empty()) Log(kMarkError, kept);
}

// Whether the packet `index` is gone: the erasure of the group stopped at
// the first that failed, and the ones after it go one by one, as each
// packet in its bundle goes whatever became of the others.
bool DestinationPacker::Erased(std::size_t index,
                               const ErasedGroup& erased) const {
  if (index < erased.erased) return true;
  return index > erased.erased && EraseFile(files_[index]);
}

// Gives an OUT packet that was not packed its name back, unless it is big
// enough to stay a PKT packet.
void DestinationPacker::RestoreOutName(const PacketNames& names) const {
  if (config_->TreatOutAsPktLimit != 0 &&
      FileSizeOf(names.work) >= config_->TreatOutAsPktLimit) {
    return;
  }
  if (RenameFile(names.work, names.path) != 0) {
    Trouble(kMarkPack, "Unable to rename " + names.work + " to " + names.path);
  }
}

// Counts a packet that is in its bundle for good, before it is erased.
void DestinationPacker::Count(const std::string& packet) const {
  RunSummary* summary = RunSummary::Current();
  if (summary == nullptr) return;
  summary->AddPackets(1, std::max(0, FileSizeOf(packet)));
  summary->AddBundle(bundle_);
  summary->AddNode(Config::DestinationText(destination_));
}

void DestinationPacker::Log(char mark, const std::string& message) const {
  LogLine(config_->LogFile.value_or(""), mark, message);
}

void DestinationPacker::Trouble(char mark, const std::string& message) const {
  LogTrouble(config_->LogFile.value_or(""), mark, message);
}

void DestinationPacker::LogNotReady(const NotReady& not_ready) const {
  if (not_ready.trouble) {
    Trouble(kMarkPack, not_ready.text);
  } else {
    Log(kMarkPack, not_ready.text);
  }
}

}  // namespace bundor
