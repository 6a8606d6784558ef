/*
 * Reads outbound directories back into addresses. Each public function lists one directory with
 * DirectoryEntries and turns the names that fit one layout's naming rule into FtnAddress values;
 * every other entry is dropped without error. BSO goes down two levels: zone directories matched
 * against BsoOutboundNames lead to NNNNnnnn files, and from there into .pnt point directories.
 * LBSO files and long boxes parse a dotted decimal name, while T-Mail boxes decode base-32 fields
 * at fixed offsets. Nothing is written, and a directory that cannot be read just yields no
 * entries.
 */
#include "driver/status_names.h"

#include "config/config.h"
#include "support/paths.h"
#include "support/text.h"

namespace bundor {

namespace {

// Uses the attribute bits that the directory search already returned, so no further file-system
// call is made for each entry.
bool IsDirectory(const DirEntry& entry) {
  return (entry.attributes & kAttrDirectory) != 0;
}

// The value of hexadecimal digits; false for any other character.
bool ParseHex(const std::string& text, uint32_t* value) {
  // An empty string is refused instead of being read as zero.
  if (text.empty()) return false;
  *value = 0;
  // Example: "0000ABCD" gives 0xABCD. Callers pass at most eight digits, so the value fits in 32
  // bits.
  for (char c : text) {
    const char up = UpCaseChar(c);
    int digit = -1;
    if (up >= '0' && up <= '9') digit = up - '0';
    if (up >= 'A' && up <= 'F') digit = up - 'A' + 10;
    if (digit < 0) return false;
    *value = *value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

// Signed decimal as the long names write it; false for anything else.
bool ParseDecimal(const std::string& text, int16_t* value) {
  // A leading '-' counts only when something follows it; "-" alone falls through and fails as a
  // non-digit.
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  // Empty text and more than five digits are refused. Example: "-12" starts at i = 1 and gives
  // -12.
  if (i == text.size() || text.size() - i > 5) return false;
  int32_t number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  *value = static_cast<int16_t>(text[0] == '-' ? -number : number);
  return true;
}

// "NNNNnnnn.ext": net and node in hexadecimal, then the extension.
bool ParseHexName(const std::string& name, uint32_t* value,
                  std::string* extension) {
  // At least one character of extension must follow the dot at index 8: "00010002.flo" gives value
  // 0x00010002 and extension "flo".
  if (name.size() < 10 || name[8] != '.') return false;
  *extension = name.substr(9);
  return ParseHex(name.substr(0, 8), value);
}

// The zone of a zone directory; false when the name is none.
bool ZoneOfDirectory(const std::string& name,
                     const std::vector<OutboundName>& names, int16_t* zone) {
  // Compared in upper case, so "outbound.01f" and "OUTBOUND.01F" match alike. Names are tried in
  // order, and the first fit wins.
  const std::string upper = UpperString(name);
  for (const OutboundName& outbound : names) {
    const std::string prefix = UpperString(outbound.first);
    uint32_t suffix = 0;
    // A bare outbound name stands for the main zone configured with it.
    if (upper == prefix) {
      *zone = static_cast<int16_t>(outbound.second);
      return true;
    }
    // Otherwise exactly "." and three hex digits must follow the name: "OUTBOUND.01F" with prefix
    // "OUTBOUND" gives zone 0x1F = 31.
    if (upper.size() == prefix.size() + 4 &&
        upper.rfind(prefix + ".", 0) == 0 &&
        ParseHex(upper.substr(prefix.size() + 1), &suffix)) {
      *zone = static_cast<int16_t>(suffix);
      return true;
    }
  }
  return false;
}

// The files of a point directory "NNNNnnnn.pnt" of the node `node`.
void AddPointFiles(const std::string& directory, FtnAddress node,
                   std::vector<AddressedFile>* files) {
  for (const DirEntry& entry : DirectoryEntries(directory)) {
    uint32_t point = 0;
    std::string extension;
    // Subdirectories, and names that are not an address, inside the point directory are skipped.
    if (IsDirectory(entry) || !ParseHexName(entry.name, &point, &extension)) {
      continue;
    }
    // Only the low 16 bits are the point, so "0000000A.flo" gives point 10. `node` is a copy, so
    // every file keeps the parent's zone, net and node.
    node.Point = static_cast<int16_t>(point & 0xFFFF);
    files->push_back({node, AddBackslash(directory) + entry.name, extension,
                      entry.size, entry.time});
  }
}

void AddZoneFiles(const std::string& directory, int16_t zone,
                  std::vector<AddressedFile>* files) {
  for (const DirEntry& entry : DirectoryEntries(directory)) {
    uint32_t net_node = 0;
    std::string extension;
    // Entries whose names are not NNNNnnnn.ext, whether files or directories, are ignored.
    if (!ParseHexName(entry.name, &net_node, &extension)) continue;
    FtnAddress address;
    address.Zone = zone;
    // Example: "00020005.flo" splits into net 2 (the high half) and node 5 (the low half).
    address.Net = static_cast<int16_t>(net_node >> 16);
    address.Node = static_cast<int16_t>(net_node & 0xFFFF);
    const std::string path = AddBackslash(directory) + entry.name;
    // A directory is entered only when its extension is PNT; any other directory is dropped.
    if (!IsDirectory(entry)) {
      files->push_back({address, path, extension, entry.size, entry.time});
    } else if (UpperString(extension) == "PNT") {
      AddPointFiles(path, address, files);
    }
  }
}

// "<domain>.<zone>.<net>.<node>.<point>.<suffix>".
bool ParseLongName(const std::string& name, FtnAddress* address,
                   std::string* suffix) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Exactly five dots are searched for. Everything after the fifth, dots included, is the suffix,
  // so "fidonet.2.5020.1.0.Normal.List" gives suffix "Normal.List".
  for (int i = 0; i < 5; ++i) {
    const size_t dot = name.find('.', start);
    if (dot == std::string::npos) return false;
    parts.push_back(name.substr(start, dot - start));
    start = dot + 1;
  }
  *suffix = name.substr(start);
  // The domain and the suffix must not be empty, and the four numbers must be decimal. The domain
  // text itself is not kept.
  return !parts[0].empty() && !suffix->empty() &&
         ParseDecimal(parts[1], &address->Zone) &&
         ParseDecimal(parts[2], &address->Net) &&
         ParseDecimal(parts[3], &address->Node) &&
         ParseDecimal(parts[4], &address->Point);
}

// The value of base-32 digits ("0".."9", "A".."V"); -1 for any other.
int32_t Base32Value(const std::string& text) {
  // Two digits reach at most 1023 and three at most 32767, so every T-Mail field fits in int16.
  int32_t value = 0;
  for (char c : text) {
    const char up = UpCaseChar(c);
    int digit = -1;
    if (up >= '0' && up <= '9') digit = up - '0';
    if (up >= 'A' && up <= 'V') digit = up - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 32 + digit;
  }
  return value;
}

}  // namespace

std::vector<DirEntry> DirectoryEntries(const std::string& directory) {
  std::vector<DirEntry> entries;
  DirSearch search;
  DirEntry entry;
  // A nonzero rc from First ends the loop at once, which is how a directory that cannot be read
  // gives an empty list.
  int rc =
      search.First(AddBackslash(directory) + "*.*", kAllEntriesMask, &entry);
  for (; rc == 0; rc = search.Next(&entry)) {
    if (entry.name != "." && entry.name != "..") entries.push_back(entry);
  }
  return entries;
}

// Domains come first, in configuration order, so ZoneOfDirectory prefers a domain's name over the
// default name when both fit.
std::vector<OutboundName> BsoOutboundNames(const Config& config) {
  std::vector<OutboundName> names;
  for (const auto& domain : config.Domains) {
    names.emplace_back(
        Config::FillDomainAddress(FtnAddress(), domain.get()).OutboundName,
        domain->MainZone);
  }
  // The entry for no domain adds the default outbound name last.
  const DomainAddress none = Config::FillDomainAddress(FtnAddress(), nullptr);
  names.emplace_back(none.OutboundName, none.MainZone);
  return names;
}

std::vector<AddressedFile> BsoAddressedFiles(
    const std::string& root, const std::vector<OutboundName>& names) {
  std::vector<AddressedFile> files;
  // Only directories at the root whose names are outbound names are read; loose files at the root
  // are ignored.
  for (const DirEntry& entry : DirectoryEntries(root)) {
    int16_t zone = 0;
    if (IsDirectory(entry) && ZoneOfDirectory(entry.name, names, &zone)) {
      AddZoneFiles(AddBackslash(root) + entry.name, zone, &files);
    }
  }
  return files;
}

std::vector<AddressedFile> LbsoAddressedFiles(const std::string& root) {
  std::vector<AddressedFile> files;
  for (const DirEntry& entry : DirectoryEntries(root)) {
    AddressedFile file;
    if (!IsDirectory(entry) &&
        ParseLongName(entry.name, &file.address, &file.suffix)) {
      file.path = AddBackslash(root) + entry.name;
      file.size = entry.size;
      file.time = entry.time;
      files.push_back(file);
    }
  }
  return files;
}

std::vector<FtnAddress> LongBoxAddresses(const std::string& root) {
  std::vector<FtnAddress> addresses;
  for (const DirEntry& entry : DirectoryEntries(root)) {
    FtnAddress address;
    std::string flavour;
    // The flavour field is parsed but not kept, so two boxes of one node with different flavours
    // give the address twice.
    if (IsDirectory(entry) && ParseLongName(entry.name, &address, &flavour)) {
      addresses.push_back(address);
    }
  }
  return addresses;
}

std::vector<FtnAddress> TBoxAddresses(const std::string& root) {
  std::vector<FtnAddress> addresses;
  for (const DirEntry& entry : DirectoryEntries(root)) {
    const std::string& name = entry.name;
    // Box names are 11 characters, or 12 with a trailing H for Hold. The H is only checked and is
    // not returned.
    const bool hold = name.size() == 12 && UpCaseChar(name[11]) == 'H';
    if (!IsDirectory(entry) || (name.size() != 11 && !hold) || name[8] != '.') {
      continue;
    }
    // Fixed slices: characters 0-1 are the zone, 2-4 the net, 5-7 the node and 9-10 the point.
    // Example: "0A005001.01" gives zone 10, net 5, node 1, point 1.
    const int32_t zone = Base32Value(name.substr(0, 2));
    const int32_t net = Base32Value(name.substr(2, 3));
    const int32_t node = Base32Value(name.substr(5, 3));
    const int32_t point = Base32Value(name.substr(9, 2));
    // Any character outside 0-9 and A-V drops the directory.
    if (zone < 0 || net < 0 || node < 0 || point < 0) continue;
    addresses.push_back({static_cast<int16_t>(zone), static_cast<int16_t>(net),
                         static_cast<int16_t>(node),
                         static_cast<int16_t>(point)});
  }
  return addresses;
}

}  // namespace bundor
