/*
 * Checks an extraction against an archive's member list and measures extracted trees.
 * MissingPackets pairs each ".pkt" member with an unused found packet of the same key and size,
 * where the key is either the stored name with backslashes turned into slashes or the lowercased
 * last component. The tree walks do not follow links, and an error ends a walk quietly with what
 * was found so far. NameListForLog shortens long name lists for log lines.
 */
#include "unpack/packet_check.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bundor {

namespace {

// Only ASCII A–Z are folded; every other byte is left as it is.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string KeyOf(const std::string& name, NameMatch match) {
  if (match == NameMatch::kStoredName) {
    // libarchive gives "\" of a name stored by a DOS or Windows zip as "/".
    std::string key = name;
    for (char& c : key) c = c == '\\' ? '/' : c;
    return key;
  }
  // With no separator, npos + 1 wraps to 0 and the whole name is the key, so "sub/0000ABCD.PKT"
  // and "0000abcd.pkt" both give "0000abcd.pkt".
  return LowerAscii(name.substr(name.find_last_of("/\\") + 1));
}

}  // namespace

std::vector<std::string> MissingPackets(const MemberList& list,
                                        const std::vector<FoundPacket>& found,
                                        NameMatch match) {
  // `used` lets each found packet match one member only, so a name stored twice needs two
  // extracted files.
  std::vector<bool> used(found.size(), false);
  std::vector<std::string> missing;
  for (const ArchiveMember& member : list.members) {
    if (!IsPacketMemberName(member.name)) continue;
    const std::string key = KeyOf(member.name, match);
    bool matched = false;
    for (size_t i = 0; i < found.size() && !matched; ++i) {
      matched = !used[i] && KeyOf(found[i].name, match) == key &&
                (member.size < 0 || member.size == found[i].size);
      if (matched) used[i] = true;
    }
    if (!matched) missing.push_back(member.name);
  }
  return missing;
}

std::vector<FoundPacket> PacketFilesBelow(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<FoundPacket> found;
  std::error_code error;
  // An error when opening or stepping ends the walk, so an unreadable directory gives an empty
  // result.
  for (fs::recursive_directory_iterator it(dir, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code status_error;
    // symlink_status makes a link count as a link rather than as the file it points to.
    if (!fs::is_regular_file(it->symlink_status(status_error)) ||
        !IsPacketMemberName(name)) {
      continue;
    }
    const auto size = fs::file_size(it->path(), status_error);
    if (!status_error) {
      found.push_back({name, static_cast<int64_t>(size)});
    }
  }
  return found;
}

int64_t TreeSize(const std::string& dir) {
  namespace fs = std::filesystem;
  int64_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (!fs::is_regular_file(it->symlink_status(status_error))) continue;
    const auto size = fs::file_size(it->path(), status_error);
    if (!status_error) total += static_cast<int64_t>(size);
  }
  return total;
}

std::string NameListForLog(const std::vector<std::string>& names, size_t most) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < most; ++i) {
    if (i > 0) text += ", ";
    text += "\"" + names[i] + "\"";
  }
  // With 7 names and `most` set to 5, five quoted names are followed by " and 2 more".
  if (names.size() > most) {
    text += " and " + std::to_string(names.size() - most) + " more";
  }
  return text;
}

}  // namespace bundor
