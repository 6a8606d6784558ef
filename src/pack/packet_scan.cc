#include "pack/packet_scan.h"

#include <cstdint>

#include "config/config.h"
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

// Only regular files, examined without following links, are packets: a
// link would have the file it points to sent to the address read from that
// file's own bytes, and opening a FIFO would wait for ever.
bool IsRegularOrReport(const Config& config, const std::string& path,
                       const ProgressLine& progress) {
  if (ExamineFile(path) == FileKind::kRegular) return true;
  // The line goes below the progress line, not behind it.
  ConsoleWrite(progress.Clear());
  LogLine(config.LogFile.value_or(""), kMarkError,
          ExtractFileName(path) + ": not a regular file, left alone");
  return false;
}

void FilePacket(Config* config, const std::string& path) {
  FtnAddress address;
  if (!ReadPacketDestination(path, &address)) return;
  Destination* destination =
      config->FindOrCreateDestination(address, /*create=*/true);
  destination->Packets.push_back(path);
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
  address.Net = SignedWordAt(header, kNetOffset);
  address.Node = SignedWordAt(header, kNodeOffset);
  address.Point = SignedWordAt(header, kPointOffset);
  return address;
}

bool ReadPacketDestination(const std::string& path, FtnAddress* address) {
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kReadShared) != 0) return false;
  unsigned char header[kPacketHeaderSize] = {};
  int32_t got = 0;
  const int rc = file.ReadAt(0, header, kPacketHeaderSize, &got);
  file.Close();
  if (rc != 0 || got < kPacketHeaderSize) return false;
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

void ScanPacketDir(Config* config) {
  ProgressLine& progress = ProcessProgressLine();
  DirSearch search;
  DirEntry entry;
  int rc = search.First(config->PktDir + "*.*", kAllEntriesMask, &entry);
  for (; rc == 0; rc = search.Next(&entry)) {
    if (!IsPlainFile(entry) ||
        !IsPacketName(entry.name, config->TreatOutAsPkt)) {
      continue;
    }
    const std::string path = config->PktDir + entry.name;
    if (!IsRegularOrReport(*config, path, progress)) continue;
    ConsoleWrite(progress.Show(entry.name));
    FilePacket(config, path);
  }
  search.Close();
  ConsoleWrite(progress.Clear());
}

}  // namespace bundor
