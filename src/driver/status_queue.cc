/*
 * Gathers what STATUS shows into one QueueStatus. It reads PktDir, then the outbound of the
 * configured mode, then the busy flags of the BSO and LBSO outbounds, then IncomingDir, and it
 * only lists and reads. Each reader adds counts, byte totals and oldest ages to FileGroups against
 * one `now`, taken once. Node queues are kept by address in status.nodes and are created on first
 * sight by NodeOf, which both packets and flow entries go through. Anything that cannot be read
 * becomes a line in problems, and the scan goes on.
 */
#include "driver/status_queue.h"

#include <algorithm>

#include "config/config.h"
#include "driver/status_names.h"
#include "outbound/outbound_layout.h"
#include "outbound/outbounds.h"
#include "pack/packet_scan.h"
#include "support/clock.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// The longest flag content read: the mailers write a line or two.
constexpr int32_t kFlagBytes = 512;

// Local date and time as seconds, on the same scale that AgeOf gives to packed directory times.
int64_t NowSeconds() { return LocalUnixTime(CurrentDate(), CurrentTime()); }

// Seconds since the packed local time; 0 for a time in the future.
int64_t AgeOf(uint32_t packed, int64_t now) {
  // The packed time is local, so both sides go through LocalUnixTime. A file stamped 90 seconds
  // before now gives 90; a file stamped after now gives 0.
  const PackedTimeFields fields = DecodePackedTime(packed);
  LocalDate date;
  date.year = fields.year;
  date.month = fields.month;
  date.day = fields.day;
  LocalTime time;
  time.hour = fields.hour;
  time.minute = fields.minute;
  time.second = fields.second;
  return std::max<int64_t>(0, now - LocalUnixTime(date, time));
}

bool IsPlainRegularFile(const std::string& directory, const DirEntry& entry) {
  return (entry.attributes & kNotPlainFileMask) == 0 &&
         ExamineFile(AddBackslash(directory) + entry.name) ==
             FileKind::kRegular;
}

// The node's queue, made with its name and NOPACK state when it is new.
NodeQueue& NodeOf(const Config& config, const FtnAddress& address,
                  QueueStatus* status) {
  // A node that is met again keeps its queue; its destination is resolved only on the first visit.
  auto found = status->nodes.find(address);
  if (found != status->nodes.end()) return found->second;
  Destination destination;
  destination.Address = address;
  config.ResolveDestination(&destination);
  NodeQueue& node = status->nodes[address];
  node.text = Config::DestinationText(destination);
  // A node is held only when its address has its own configuration entry with packing off; a node
  // with no entry is never held.
  auto configured = config.Destinations.find(address);
  node.held = configured != config.Destinations.end() &&
              !configured->second.PackEnabled;
  return node;
}

// False, with the reason among the problems, when the directory cannot be
// listed.
bool CanList(const std::string& what, const std::string& directory,
             QueueStatus* status) {
  // Asks for the listing error first, because DirectoryEntries gives an empty list for an
  // unreadable directory, which would otherwise look like an empty queue.
  const int rc = DirectoryListError(directory);
  if (rc == 0) return true;
  status->problems.push_back("Unable to read " + what + " \"" + directory +
                             "\": " + ErrorText(rc));
  return false;
}

void ReadPackets(const Config& config, int64_t now, QueueStatus* status) {
  if (!CanList("PktDir", config.PktDir, status)) return;
  for (const DirEntry& entry : DirectoryEntries(config.PktDir)) {
    // Only packet names, judged under the TreatOutAsPkt setting, that are also plain regular files
    // are opened.
    if (!IsPacketName(entry.name, config.TreatOutAsPkt) ||
        !IsPlainRegularFile(config.PktDir, entry)) {
      continue;
    }
    FtnAddress address;
    std::string why;
    // A packet whose destination cannot be read is reported with its reason and is counted for no
    // node.
    if (!ReadPacketDestination(config.PktDir + entry.name, &address, &why)) {
      status->problems.push_back(why);
      continue;
    }
    NodeOf(config, address, status)
        .packets.Add(entry.size, AgeOf(entry.time, now));
  }
}

// Compares the end of the suffix without regard to case: "flo", "HLO" and "clo" all end in "LO",
// and "Normal.List" ends in ".LIST".
bool SuffixIs(const AddressedFile& file, const std::string& upper_end) {
  const std::string suffix = UpperString(file.suffix);
  return suffix.size() >= upper_end.size() &&
         suffix.compare(suffix.size() - upper_end.size(), upper_end.size(),
                        upper_end) == 0;
}

// The addresses whose files lie in the outbound of the mode.
std::vector<FtnAddress> QueuedAddresses(const Config& config,
                                        const OutboundArea& outbound) {
  const std::string& root = outbound.Root();
  std::vector<FtnAddress> addresses;
  std::vector<AddressedFile> files;
  // Box modes return at once, since the box directories themselves carry the addresses; BSO and
  // LBSO need their flow files picked out below.
  switch (config.Mode) {
    case OutboundMode::kBso:
      files = BsoAddressedFiles(root, BsoOutboundNames(config));
      break;
    case OutboundMode::kLbso:
      files = LbsoAddressedFiles(root);
      break;
    case OutboundMode::kLbox:
      return LongBoxAddresses(root);
    case OutboundMode::kTbox:
    case OutboundMode::kTlbox:
      return TBoxAddresses(root);
  }
  // Flow files: "?lo" in BSO, "<Flavour>.List" in LBSO.
  for (const AddressedFile& file : files) {
    // Every flow file counts, so a node can appear once per flavour; ReadOutbound removes the
    // repeats.
    if (SuffixIs(file, config.Mode == OutboundMode::kBso ? "LO" : ".LIST")) {
      addresses.push_back(file.address);
    }
  }
  return addresses;
}

void AddFlowEntries(const FlowEntryList& entries, int64_t now,
                    NodeQueue* node) {
  // Flavours are visited in kFlavourOrder, so each node lists them in that order, whatever order
  // the flow has.
  for (Flavour flavour : kFlavourOrder) {
    FlavourQueue queue;
    queue.flavour = flavour;
    for (const FlowEntry& entry : entries) {
      if (entry.Flavour != flavour || entry.Size < 0) continue;
      // Day-bundle names are counted as bundles, and every other entry as files.
      FileGroup& group =
          IsDayBundleName(entry.Name) ? queue.bundles : queue.files;
      group.Add(entry.Size, AgeOf(static_cast<uint32_t>(entry.Time), now));
    }
    // Flavours with nothing in them are dropped, so flavours holds only flavours that have files.
    if (queue.bundles.count + queue.files.count > 0) {
      node->flavours.push_back(queue);
    }
  }
}

void ReadOutbound(const Config& config, OutboundArea* outbound, int64_t now,
                  QueueStatus* status) {
  // A missing outbound for the mode is recorded as a problem; packets, flags and the inbound are
  // still read.
  if (outbound == nullptr) {
    status->problems.push_back("The outbound of mode " + status->mode + " \"" +
                               status->outbound + "\" does not exist");
    return;
  }
  std::vector<FtnAddress> addresses = QueuedAddresses(config, *outbound);
  // Sorting and unique leave one flow read per node; without them a node's entries would be added
  // once for each of its flow files.
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()),
                  addresses.end());
  for (const FtnAddress& address : addresses) {
    // NodeOf runs even when the flow turns out empty, so a node with only an empty flow file still
    // appears.
    NodeQueue& node = NodeOf(config, address, status);
    Destination destination;
    destination.Address = address;
    // Resolved again because ReadFlow needs the domain address, which NodeOf does not return.
    config.ResolveDestination(&destination);
    FlowEntryList entries;
    outbound->ReadFlow(destination.DomainAddress, &entries);
    AddFlowEntries(entries, now, &node);
  }
}

FlagStatus ReadFlag(const AddressedFile& file, int64_t now) {
  FlagStatus flag;
  flag.path = file.path;
  flag.node = FormatAddress(file.address);
  flag.age = AgeOf(file.time, now);
  ByteFile bytes;
  char buffer[kFlagBytes];
  int32_t got = 0;
  // Opened shared for reading, and at most kFlagBytes are read. A flag that cannot be read keeps
  // pid 0 and owner kUnknown.
  if (bytes.Open(file.path, ByteFile::Mode::kReadShared) == 0 &&
      bytes.ReadAt(0, buffer, kFlagBytes, &got) == 0) {
    ReadFlagContent(std::string(buffer, static_cast<size_t>(got)), &flag);
  }
  return flag;
}

// The busy flags of the outbounds that keep them, whatever the mode.
void ReadFlags(const Config& config, const Outbounds& outbounds, int64_t now,
               QueueStatus* status) {
  std::vector<AddressedFile> files;
  // Flags are read from the BSO and LBSO outbounds whenever they exist, whatever the current mode
  // is.
  if (const OutboundArea* bso = outbounds.Of(OutboundMode::kBso)) {
    for (const AddressedFile& file :
         BsoAddressedFiles(bso->Root(), BsoOutboundNames(config))) {
      if (SuffixIs(file, "BSY") || SuffixIs(file, "CSY")) files.push_back(file);
    }
  }
  if (const OutboundArea* lbso = outbounds.Of(OutboundMode::kLbso)) {
    for (const AddressedFile& file : LbsoAddressedFiles(lbso->Root())) {
      if (UpperString(file.suffix) == "BUSY") files.push_back(file);
    }
  }
  // Sorted by path, so the listing does not depend on the order the directory search returns.
  std::sort(files.begin(), files.end(),
            [](const AddressedFile& a, const AddressedFile& b) {
              return a.path < b.path;
            });
  for (const AddressedFile& file : files) {
    status->flags.push_back(ReadFlag(file, now));
  }
}

void ReadInbound(const Config& config, int64_t now, QueueStatus* status) {
  const std::string& inbound = config.IncomingDir;
  if (!CanList("IncomingDir", inbound, status)) return;
  for (const DirEntry& entry : DirectoryEntries(inbound)) {
    if (!IsPlainRegularFile(inbound, entry)) continue;
    FileGroup* group = nullptr;
    // Bad bundles are picked out first, by extension. Other day bundles are split by the NOUNPACK
    // masks, and all remaining files are ignored.
    if (UpperString(ExtractExtension(entry.name)) == "BAD") {
      group = &status->bad;
    } else if (IsDayBundleName(entry.name)) {
      group = config.IsNoUnpack(entry.name) ? &status->kept : &status->waiting;
    }
    if (group != nullptr) group->Add(entry.size, AgeOf(entry.time, now));
  }
}

}  // namespace

// oldest_age starts at -1, so the first file's age, even 0, replaces it.
void FileGroup::Add(int64_t size, int64_t age) {
  ++count;
  bytes += size;
  oldest_age = std::max(oldest_age, age);
}

void ReadFlagContent(const std::string& content, FlagStatus* flag) {
  // Starts with one empty line so that lines[0] exists even for empty content. CR is dropped, so
  // "42\r\n" reads like "42\n".
  std::vector<std::string> lines = {""};
  for (char c : content) {
    if (c == '\n') lines.emplace_back();
    if (c != '\r' && c != '\n') lines.back() += c;
  }
  const std::string first = TrimSpaces(lines[0]);
  int64_t pid = 0;
  // The first line must be digits only, at most ten of them, or pid becomes -1 and then 0. "x42"
  // and "12345678901" both give 0.
  for (size_t i = 0; i < first.size() && pid >= 0; ++i) {
    const bool digit = first[i] >= '0' && first[i] <= '9' && i < 10;
    pid = digit ? pid * 10 + (first[i] - '0') : -1;
  }
  flag->pid = std::max<int64_t>(pid, 0);
  if (lines.size() > 1) {
    // Example: the line "bundor elsewhere.example" gives program "bundor" and host
    // "elsewhere.example".
    flag->program = ExtractWord(1, lines[1], " ");
    flag->host = ExtractWord(2, lines[1], " ");
  }
  // A flag without a machine's name is taken for this machine's.
  if (flag->pid == 0 || (!flag->host.empty() && flag->host != HostName())) {
    flag->owner = FlagOwner::kUnknown;
  } else {
    // Only here is a process looked up; ProcessMayExist decides between alive and gone.
    flag->owner = ProcessMayExist(static_cast<int>(flag->pid))
                      ? FlagOwner::kAlive
                      : FlagOwner::kGone;
  }
}

QueueStatus ReadQueueStatus(const Config& config, const Outbounds& outbounds) {
  QueueStatus status;
  // The directory fields are filled first so that ReadOutbound can quote the mode and outbound in
  // a problem.
  status.mode = ModeName(config.Mode);
  // A mode without a root gives an empty outbound text.
  status.outbound = StripBackslash(config.Root(config.Mode).value_or(""));
  status.pkt_dir = StripBackslash(config.PktDir);
  status.incoming_dir = StripBackslash(config.IncomingDir);
  // One `now` for every reader, so all ages are taken against the same instant.
  const int64_t now = NowSeconds();
  ReadPackets(config, now, &status);
  ReadOutbound(config, outbounds.Current(), now, &status);
  ReadFlags(config, outbounds, now, &status);
  ReadInbound(config, now, &status);
  return status;
}

}  // namespace bundor
