#include "pack/packet_scan.h"

#include <cstdint>

#include "config/config.h"
#include "support/console.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// Header offsets of the destination fields.
constexpr int kNodeOffset = 2;
constexpr int kNetOffset = 22;
constexpr int kZoneOffset = 48;
// The destination zone of the older FSC-0039 fields, which many tossers
// fill while they leave the Type 2+ one at 0.
constexpr int kOldZoneOffset = 36;
constexpr int kPointOffset = 52;

int16_t SignedWordAt(const unsigned char (&header)[kPacketHeaderSize],
                     int offset) {
  const uint16_t word = static_cast<uint16_t>(
      header[offset] | (static_cast<uint16_t>(header[offset + 1]) << 8));
  return static_cast<int16_t>(word);
}

// The progress width lasts for the whole process: a second PACK goes on
// from the widest name of the first.
ProgressLine& ProcessProgressLine() {
  static ProgressLine progress;
  return progress;
}

bool IsPlainFile(const DirEntry& entry) {
  return (entry.attributes & kNotPlainFileMask) == 0;
}

// Logs a problem of the scan once per run, on a line of its own: the
// progress line is cleared first where one is shown.
void TellProblem(const Config& config, const std::string& problem,
                 const ProgressLine* progress) {
  if (!FirstTelling(problem)) return;
  if (progress != nullptr) ConsoleWrite(progress->Clear());
  LogTrouble(config.LogFile.value_or(""), kMarkError, problem);
}

// Why a file that has too few bytes for a header is not packed. It stays:
// the tosser may still be writing it.
std::string ShortPacketText(const std::string& path, int32_t size) {
  if (size == 0) return "Packet \"" + path + "\" is empty, left in PktDir";
  return "Packet \"" + path + "\" is shorter than a packet header (" +
         std::to_string(size) + " of " + std::to_string(kPacketHeaderSize) +
         " bytes), left in PktDir";
}

// Only regular files, examined without following links, are packets: a
// link would have the file it points to sent to the address read from that
// file's own bytes, and opening a FIFO would wait for ever.
bool IsRegularOrReport(const Config& config, const std::string& path,
                       const ProgressLine* progress) {
  if (ExamineFile(path) == FileKind::kRegular) return true;
  TellProblem(config,
              ExtractFileName(path) + ": not a regular file, left alone",
              progress);
  return false;
}

void FilePacket(const Config& config, const std::string& path,
                const ProgressLine* progress, PacketLists* lists) {
  FtnAddress address;
  std::string why;
  if (!ReadPacketDestination(path, &address, &why)) {
    TellProblem(config, why, progress);
    return;
  }
  if (address.Zone == 0) {
    // No mailer sends to zone 0; the packet is most likely for our zone.
    address.Zone = config.MainAddress.Zone;
    TellProblem(config,
                "Packet \"" + path + "\" names no destination zone, zone " +
                    std::to_string(address.Zone) + " of MAINADDRESS taken",
                progress);
  }
  auto found = lists->find(address);
  if (found == lists->end()) {
    found =
        lists
            ->emplace(address, DestinationPackets{config.RulesFor(address), {}})
            .first;
  }
  found->second.packets.push_back(path);
}

// The search finds nothing in a directory it cannot read; say why, when
// that is the cause.
void TellUnreadablePktDir(const Config& config) {
  const int rc = DirectoryListError(config.PktDir);
  if (rc == 0) return;
  TellProblem(
      config,
      "Unable to read PktDir \"" + config.PktDir + "\": " + ErrorText(rc),
      nullptr);
}

}  // namespace

bool IsPacketName(const std::string& name, bool treat_out_as_pkt) {
  const std::string extension = UpperString(ExtractExtension(name));
  return extension == "PKT" || (treat_out_as_pkt && extension == "OUT");
}

FtnAddress PacketHeaderDestination(
    const unsigned char (&header)[kPacketHeaderSize]) {
  FtnAddress address;
  address.Zone = SignedWordAt(header, kZoneOffset);
  if (address.Zone == 0) address.Zone = SignedWordAt(header, kOldZoneOffset);
  address.Net = SignedWordAt(header, kNetOffset);
  address.Node = SignedWordAt(header, kNodeOffset);
  address.Point = SignedWordAt(header, kPointOffset);
  return address;
}

bool ReadPacketDestination(const std::string& path, FtnAddress* address,
                           std::string* why) {
  ByteFile file;
  unsigned char header[kPacketHeaderSize] = {};
  int32_t got = 0;
  int rc = file.Open(path, ByteFile::Mode::kReadShared);
  if (rc == 0) rc = file.ReadAt(0, header, kPacketHeaderSize, &got);
  file.Close();
  if (rc != 0) {
    *why = "Unable to read packet \"" + path + "\": " + ErrorText(rc);
    return false;
  }
  if (got < kPacketHeaderSize) {
    *why = ShortPacketText(path, got);
    return false;
  }
  *address = PacketHeaderDestination(header);
  return true;
}

std::string ProgressLine::Show(const std::string& name) {
  if (static_cast<int>(name.size()) > width_) {
    width_ = static_cast<int>(name.size());
  }
  return "\r" + PadRight(name, ' ', width_);
}

std::string ProgressLine::Clear() const {
  return "\r" + std::string(static_cast<size_t>(width_), ' ') + "\r";
}

PacketLists ScanPacketDir(const Config& config,
                          const std::set<std::string>& held) {
  // A line rewritten in place is for a terminal only; in a pipe, a file or
  // the mail of a cron job its carriage returns would garble the lines.
  ProgressLine* progress =
      StandardOutputIsTerminal() && !IsQuietConsole() ? &ProcessProgressLine()
                                                      : nullptr;
  DirSearch search;
  DirEntry entry;
  PacketLists lists;
  int rc = search.First(config.PktDir + "*.*", kAllEntriesMask, &entry);
  if (rc != 0) TellUnreadablePktDir(config);
  for (; rc == 0; rc = search.Next(&entry)) {
    if (!IsPlainFile(entry) ||
        !IsPacketName(entry.name, config.TreatOutAsPkt)) {
      continue;
    }
    const std::string path = config.PktDir + entry.name;
    if (held.count(path) != 0) continue;
    if (!IsRegularOrReport(config, path, progress)) continue;
    if (progress != nullptr) ConsoleWrite(progress->Show(entry.name));
    FilePacket(config, path, progress, &lists);
  }
  search.Close();
  if (progress != nullptr) ConsoleWrite(progress->Clear());
  return lists;
}

}  // namespace bundor
