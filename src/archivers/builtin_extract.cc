/*
 * Turns an archive member's name into the file name for its extracted packet: the lowercased base
 * name when it is a short, plain .pkt name, otherwise a name numbered by the member's index.
 */
#include "archivers/builtin_extract.h"

#include <string>

namespace bundor {

namespace {

constexpr size_t kMaxPlainStem = 64;

bool IsPlainStemChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::string PacketFileName(const std::string& member, int index) {
  // With no separator, npos + 1 wraps to 0, so the whole name is kept.
  std::string name = member.substr(member.find_last_of("/\\") + 1);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string stem =
      name.size() > 4 ? name.substr(0, name.size() - 4) : "";
  bool plain = !stem.empty() && stem.size() <= kMaxPlainStem &&
               name.compare(name.size() - 4, 4, ".pkt") == 0;
  for (char c : stem) plain = plain && IsPlainStemChar(c);
  if (plain) return name;
  // Index 7 gives packet0007.pkt; five or more digits are kept whole.
  std::string number = std::to_string(index);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return "packet" + number + ".pkt";
}

}  // namespace bundor
