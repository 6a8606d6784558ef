// Member names a peer chose, through the built-in engine: a zip whose
// members bear the names of the input's lines. Whatever the names, every
// file written lies directly in the work directory under a plain name of
// Bundor's own, nothing is written anywhere else, and a finished extraction
// accounts for every packet of the member list once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archivers/builtin_extract.h"
#include "archivers/member_list.h"
#include "archivers/member_list_testing.h"
#include "unpack/packet_check.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMostMembers = 16;

// The input's lines as member names, each member holding its own number.
bundor::testing::Members MembersOf(const std::string& bytes) {
  bundor::testing::Members members;
  size_t at = 0;
  while (at <= bytes.size() && members.size() < kMostMembers) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    members.push_back({bytes.substr(at, end - at),
                       "member " + std::to_string(members.size())});
    at = end + 1;
  }
  return members;
}

// A name PacketFileName can give: letters a-z, digits, "_" and "-", then
// ".pkt".
bool IsOwnName(const std::string& name) {
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".pkt") != 0) {
    return false;
  }
  for (size_t i = 0; i + 4 < name.size(); ++i) {
    const char c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::string g_scratch;

void RemoveScratch() {
  std::error_code error;
  fs::remove_all(g_scratch, error);
}

// The scratch directory of this process: the bundle and the work directory.
// It goes when the process ends.
const std::string& Scratch() {
  if (g_scratch.empty()) {
    std::string name =
        (fs::temp_directory_path() / "bundor-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) abort();
    g_scratch = name;
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

// Every entry of the work directory is one of the packets the engine
// reported, a regular file under a name of its own.
void CheckWorkDir(const std::string& dir,
                  const bundor::BuiltinExtraction& result) {
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.is_symlink()) __builtin_trap();
    if (!IsOwnName(entry.path().filename().string())) __builtin_trap();
    ++files;
  }
  if (files != result.packets.size()) __builtin_trap();
  for (const bundor::ExtractedPacket& packet : result.packets) {
    if (fs::path(packet.file).parent_path() != fs::path(dir)) __builtin_trap();
    if (static_cast<int64_t>(fs::file_size(packet.file)) != packet.size) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string bundle = Scratch() + "/bundle.mo0";
  const std::string dir = Scratch() + "/work";
  std::error_code error;
  fs::remove_all(dir, error);
  fs::create_directory(dir);
  {
    std::FILE* file = std::fopen(bundle.c_str(), "wb");
    if (file == nullptr) abort();
    const std::string zip = bundor::testing::ZipArchive(MembersOf(bytes));
    std::fwrite(zip.data(), 1, zip.size(), file);
    std::fclose(file);
  }
  const bundor::BuiltinExtraction result =
      bundor::ExtractPacketsBuiltin(bundle, dir, bundor::ExtractLimits());
  CheckWorkDir(dir, result);
  // Nothing beside the bundle and the work directory.
  size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(Scratch())) {
    (void)entry;
    ++entries;
  }
  if (entries != 2) __builtin_trap();
  if (result.kind == bundor::BuiltinExtraction::Kind::kDone) {
    std::vector<bundor::FoundPacket> found;
    for (const bundor::ExtractedPacket& p : result.packets) {
      found.push_back({p.member, p.size});
    }
    const bundor::MemberList list = bundor::ReadMemberList(bundle);
    if (list.kind == bundor::MemberListKind::kComplete &&
        !bundor::MissingPackets(list, found, bundor::NameMatch::kStoredName)
             .empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
