// The addresses that the names of an outbound tell, read back: which nodes
// have flow files, boxes or busy flags there. The reverse of the naming
// rules of the outbound layouts, for STATUS.
#ifndef BUNDOR_DRIVER_STATUS_NAMES_H_
#define BUNDOR_DRIVER_STATUS_NAMES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/address.h"
#include "support/platform/platform.h"

namespace bundor {

class Config;

// The entries of a directory, without "." and ".."; none when it cannot be
// read.
std::vector<DirEntry> DirectoryEntries(const std::string& directory);

// A file of an outbound whose name carries an address.
struct AddressedFile {
  FtnAddress address;
  std::string path;
  // What follows the address part of the name: the extension of a BSO name
  // ("flo", "bsy", ...), the rest of an LBSO name ("Normal.List", "Busy").
  std::string suffix;
  int32_t size = 0;
  uint32_t time = 0;  // packed, as a directory search gives it
};

// An outbound directory name of the BSO layout and the zone its directory
// without a zone suffix stands for.
using OutboundName = std::pair<std::string, int32_t>;

// The outbound directory names of the BSO layout that the configuration
// gives: each domain's, then "outbound" for an address without a domain,
// each with its main zone.
std::vector<OutboundName> BsoOutboundNames(const Config& config);

// The files of the zone and point directories of the BSO outbound at
// `root` whose names are an address (eight hexadecimal digits and an
// extension). Zone directories are the outbound names, alone or with "."
// and three hexadecimal digits, in any letter case; the first name that
// fits gives the zone of a directory without a suffix.
std::vector<AddressedFile> BsoAddressedFiles(
    const std::string& root, const std::vector<OutboundName>& names);

// The files in the LBSO outbound at `root`: "<domain>.<zone>.<net>.<node>.
// <point>.<suffix>".
std::vector<AddressedFile> LbsoAddressedFiles(const std::string& root);

// The addresses of the box directories at `root`: long boxes
// ("<domain>.<zone>.<net>.<node>.<point>.<flavour>") or T-Mail boxes
// (base-32 "ZZNNNnnn.PP", "H" after it for Hold).
std::vector<FtnAddress> LongBoxAddresses(const std::string& root);
std::vector<FtnAddress> TBoxAddresses(const std::string& root);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_STATUS_NAMES_H_
