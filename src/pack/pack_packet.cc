#include "pack/pack_packet.h"

#include <cstdint>

#include "archivers/archiver_run.h"
#include "config/config.h"
#include "outbound/outbound_area.h"
#include "pack/bundle_members.h"
#include "pack/bundle_update.h"
#include "pack/packet_steps.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// What the attempt to add a packet to a bundle came to.
struct AddResult {
  bool packed = false;
  bool stop = false;
  std::string error;   // logged after the packet name; empty when none
  std::string bundle;  // the bundle path the archiver was given
};

void Log(const Config& config, char mark, const std::string& message) {
  LogLine(config.LogFile.value_or(""), mark, message);
}

}  // namespace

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
std::string BundleOnDisk(const std::string& bundle) {
  const std::string on_disk = NameOnDisk(bundle);
  if (FileExists(on_disk)) return on_disk;
  return AddBackslash(ExtractDirectory(on_disk)) +
         LowerString(ExtractFileName(on_disk));
}

namespace {

uint8_t SendMarkOf(SentBehavior behavior) {
  return behavior == SentBehavior::kTruncate ? kSendMarkTruncate
                                             : kSendMarkKill;
}

}  // namespace

std::string RunErrorText(const ArchiverRunResult& run) {
  if (run.kind == ArchiverRunResult::Kind::kExecFailed) {
    return "failed to pack, exec rc=#" + std::to_string(run.code);
  }
  return "archiver reported rc=#" + std::to_string(run.code);
}

// The bundle is announced before its packets are erased: a packet packed
// twice is a duplicate that tossers drop, while a bundle that no flow file
// lists is never sent. A failed announcement therefore keeps the packets
// for the next run, which adds them again and lists the bundle then.
std::string AnnounceBundle(Config* config, const Destination& d,
                           const BundleRequest& request,
                           const std::string& bundle) {
  OutboundArea* outbound = config->CurrentOutbound;
  if (!request.IsNewBundle ||
      (outbound->Capabilities() & kCapFlowOnNewBundle) == 0) {
    return "";
  }
  const int rc = outbound->AppendToFlow(d.DomainAddress, bundle,
                                        config->EffectiveFlavour(d),
                                        SendMarkOf(config->BinkSentBehavior));
  if (rc == 0) return "";
  return "unable to list " + bundle + " in a flow file, rc=#" +
         std::to_string(rc);
}

void ErasePacked(const Config& config, const std::string& work) {
  if (!EraseFile(work)) {
    Log(config, kMarkError, "Unable to erase \"" + work + "\"");
  }
}

namespace {

// After a successful archiver run.
void FinishPacked(Config* config, const Destination& d,
                  const BundleRequest& request, const std::string& work,
                  AddResult* result) {
  result->error = AnnounceBundle(config, d, request, result->bundle);
  if (!result->error.empty()) return;
  ErasePacked(*config, work);
  result->packed = true;
}

// Why the ADD command could not be built: a name that the interpreter
// cannot take, or else a command beyond the 255 characters one may have.
std::string AddRefusal(const ArchiverDef& archiver, const std::string& bundle,
                       const std::string& work) {
  std::string quoted;
  if (!QuoteForInterpreter(bundle, &quoted) ||
      !QuoteForInterpreter(work, &quoted)) {
    return "cannot pass the file names safely to the archiver";
  }
  return "ADD command of archiver " + archiver.Name + " is too long";
}

// Runs the archiver's ADD command on a copy of the chosen bundle and puts
// the copy in the bundle's place (see BundleUpdate). A new bundle that had
// to take another name is announced under that name.
void RunAdd(Config* config, const Destination& d, const ArchiverDef& archiver,
            BundleRequest* request, const std::string& work,
            AddResult* result) {
  BundleUpdate update;
  const int rc = update.Begin(result->bundle);
  if (rc != 0) {
    result->error =
        "unable to copy " + result->bundle + ", rc=#" + std::to_string(rc);
    return;
  }
  std::string command;
  if (!ExpandCommandTemplate(*archiver.AddCommand, update.WorkPath(), work,
                             &command)) {
    result->error = AddRefusal(archiver, update.WorkPath(), work);
    return;
  }
  const ArchiverRunResult run =
      RunArchiverCommand(command, config->QuietRedirection());
  if (run.kind != ArchiverRunResult::Kind::kSucceeded) {
    result->error = RunErrorText(run);
    return;
  }
  result->error = update.Commit();
  if (!result->error.empty()) return;
  if (update.Bundle() != result->bundle) request->IsNewBundle = true;
  result->bundle = update.Bundle();
  FinishPacked(config, d, *request, work, result);
}

}  // namespace

bool GiveFreshName(const std::string& work, BundleMembers* members,
                   std::string* member) {
  // Another run packing at the same time gives names from the same clock
  // in the same directory; a name it holds just now is passed over.
  constexpr int kTries = 100;
  const std::string directory = AddBackslash(ExtractDirectory(work));
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string fresh = directory + members->FreshName();
    if (RenameFile(work, fresh) == 0) {
      *member = fresh;
      return true;
    }
    if (!FileExists(fresh)) return false;  // not for the name
  }
  return false;
}

namespace {

// Adds the packet under `work`, or under a fresh name where its own name
// could replace a member the bundle already holds.
void AddMember(Config* config, const Destination& d,
               const ArchiverDef& archiver, BundleRequest* request,
               const std::string& work, BundleMembers* members,
               AddResult* result) {
  const bool existed = FileExists(result->bundle);
  std::string member = work;
  if (members->NeedsFreshName(result->bundle, ExtractFileName(work), existed) &&
      !GiveFreshName(work, members, &member)) {
    result->error = "unable to give the packet a name of its own";
    return;
  }
  RunAdd(config, d, archiver, request, member, result);
  if (result->packed) {
    members->Added(result->bundle, ExtractFileName(member), !existed);
  } else if (member != work && RenameFile(member, work) != 0) {
    Log(*config, kMarkPack, "Unable to rename " + member + " to " + work);
  }
}

AddResult AddToBundle(Config* config, const Destination& d,
                      const std::string& work, BundleMembers* members) {
  AddResult result;
  const ArchiverDef& archiver = *config->EffectiveArchiver(d);
  if (!archiver.AddCommand) {
    // An archiver may be defined for unpacking only.
    result.error = "no ADD defined for archiver " + archiver.Name;
    return result;
  }
  OutboundArea* outbound = config->CurrentOutbound;
  outbound->EnsureDirectory(d.DomainAddress, config->EffectiveFlavour(d));
  BundleRequest request = MakeRequest(*config, d);
  std::string found;
  const bool found_name = outbound->FindBundleName(&request, &found);
  for (const std::string& notice : outbound->TakeNotices()) {
    Log(*config, kMarkError, notice);
  }
  if (!found_name) {
    Log(*config, kMarkPack, "Unable to think out bundle name");
    result.stop = true;
    return result;
  }
  result.bundle = BundleOnDisk(found);
  AddMember(config, d, archiver, &request, work, members, &result);
  return result;
}

void LogAddResult(const Config& config, const Destination& d,
                  const PacketNames& names, const AddResult& result) {
  if (result.stop) return;  // already reported
  const std::string name = ExtractFileName(names.path);
  if (!result.error.empty()) {
    Log(config, kMarkPack, name + ": " + result.error);
    return;
  }
  Log(config, kMarkPack,
      name + " -> " + ExtractFileName(result.bundle) + " (" +
          config.EffectiveArchiver(d)->Name + ")");
}

}  // namespace

void RestoreOutName(const Config& config, const PacketNames& names) {
  if (config.TreatOutAsPktLimit != 0 &&
      FileSizeOf(names.work) >= config.TreatOutAsPktLimit) {
    return;
  }
  if (RenameFile(names.work, names.path) != 0) {
    Log(config, kMarkPack,
        "Unable to rename " + names.work + " to " + names.path);
  }
}

std::string PacketWorkName(const std::string& out_path) {
  const std::string extension = ExtractExtension(out_path);
  const bool lower = !extension.empty() && LowerString(extension) == extension;
  return ForceExtension(out_path, lower ? "pkt" : "PKT");
}

PacketNames NamesOf(const std::string& path) {
  PacketNames names;
  names.path = path;
  names.is_out = UpperString(ExtractExtension(path)) == "OUT";
  names.work = names.is_out ? PacketWorkName(path) : path;
  return names;
}

std::string MakeReady(const PacketNames& names) {
  if (!FileExists(names.path)) return names.path + " is absent";
  // A packet another user is still writing may be invisible to the lock
  // test; it waits until it has settled.
  if (IsFileLocked(names.path) || MayStillBeWritten(names.path)) {
    return names.path + " is locked";
  }
  if (names.is_out && RenameFile(names.path, names.work) != 0) {
    return "Unable to rename " + names.path + " to " + names.work;
  }
  return "";
}

PacketOutcome PackPacket(Config* config, const Destination& destination,
                         const std::string& path, BundleMembers* members) {
  const PacketNames names = NamesOf(path);
  const std::string not_ready = MakeReady(names);
  if (!not_ready.empty()) {
    Log(*config, kMarkPack, not_ready);
    return PacketOutcome::kGoOn;
  }
  return AddReadyPacket(config, destination, names, members);
}

PacketOutcome AddReadyPacket(Config* config, const Destination& destination,
                             const PacketNames& names, BundleMembers* members) {
  const AddResult result =
      AddToBundle(config, destination, names.work, members);
  LogAddResult(*config, destination, names, result);
  if (names.is_out && !result.packed) RestoreOutName(*config, names);
  return result.stop ? PacketOutcome::kStop : PacketOutcome::kGoOn;
}

}  // namespace bundor
