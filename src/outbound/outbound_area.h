// The outbound objects: one per configured outbound root, each knowing the
// directory layout a mailer expects (BSO, LBSO, long boxes, T-Mail boxes),
// its busy flags, its flow files and the choice of bundle names.
#ifndef BUNDOR_OUTBOUND_OUTBOUND_AREA_H_
#define BUNDOR_OUTBOUND_OUTBOUND_AREA_H_

#include <cstdint>
#include <string>
#include <vector>

#include "outbound/outbound_address.h"

namespace bundor {

// Capability bits.
constexpr uint32_t kCapBusyFlags = 0x01;
constexpr uint32_t kCapFlowOnNewBundle = 0x02;
constexpr uint32_t kCapRemoveFromFlow = 0x04;
constexpr uint32_t kCapBundleNames = 0x10;
constexpr uint32_t kCapRewriteFlow = 0x20;

// Send marks of flow-file lines.
constexpr uint8_t kSendMarkNone = 0;
constexpr uint8_t kSendMarkKill = 1;      // "^": erase after sending
constexpr uint8_t kSendMarkTruncate = 2;  // "#": truncate after sending

// The flavours in the order in which flow files and boxes are visited.
constexpr bundor::Flavour kFlavourOrder[kFlavourCount] = {
    bundor::Flavour::kImmediate, bundor::Flavour::kCrash,
    bundor::Flavour::kDirect, bundor::Flavour::kNormal, bundor::Flavour::kHold};

// One file listed in a flow file or lying in a box.
struct FlowEntry {
  bundor::Flavour Flavour = bundor::Flavour::kNormal;
  uint8_t SendMark = kSendMarkNone;
  std::string Name;
  int32_t Time = -1;  // packed modification time, -1 when the file is absent
  int32_t Size = -1;  // bytes, -1 when the file is absent
};
using FlowEntryList = std::vector<FlowEntry>;

// What the pack command asks of the bundle-name search for one packet.
struct BundleRequest {
  DomainAddress Own;
  DomainAddress Destination;
  bundor::Flavour Flavour = bundor::Flavour::kNormal;
  bundor::NameFormat NameFormat = bundor::NameFormat::kCrc;
  int32_t SizeLimit = 0;  // 0: no limit
  bool CreateUniqueIfLocked = false;
  bool CreateUniqueIfExhausted = false;
  bool IsNewBundle = true;  // set by FindBundleName
  // Set by FindBundleName: the name was looked for just now, in any letter
  // case, and no file has it.
  bool NameIsFree = false;
};

// The result of a busy-flag creation or removal.
enum class FlagResult {
  kCreated,  // the flag is ours now
  kBusy,     // another program's flag is there; it is left untouched
  kFailed,   // the flag could not be written or erased
  kRemoved,  // our flag is gone (or there was none of ours)
};

// A busy flag left by a packer on this machine whose process has died.
struct StaleFlag {
  std::string path;
  int64_t pid = 0;  // 0: there was none
};

// A file that was to be removed and stays: its path and the system's
// error code.
struct LeftFile {
  std::string path;
  int error = 0;
};

class FlowFileArea;

// The abstract outbound; the layouts derive from FlowFileArea or BoxArea.
// Busy flags and the writing of flow files belong to FlowFileArea alone,
// so a box layout cannot be asked for them.
class OutboundArea {
 public:
  virtual ~OutboundArea();
  OutboundArea(const OutboundArea&) = delete;
  OutboundArea& operator=(const OutboundArea&) = delete;

  const std::string& Root() const { return root_; }
  uint32_t Capabilities() const { return capabilities_; }
  // The flow files and busy flags of this outbound; nullptr where the
  // mailer sends what lies in a box, and there are neither.
  virtual FlowFileArea* FlowFiles() { return nullptr; }

  // The flavour under which the bundles of `flavour` are listed: its own,
  // or that of the box they lie in where it has no box of its own.
  virtual bundor::Flavour ListedFlavour(bundor::Flavour flavour) const {
    return flavour;
  }

  // Creates the directory of the address and flavour when it is missing.
  void EnsureDirectory(const DomainAddress& address, bundor::Flavour flavour);
  // The directory, with a trailing separator, for bundles of the address.
  virtual std::string DirectoryFor(const DomainAddress& address,
                                   bundor::Flavour flavour) const = 0;

  // Removes every entry naming `file` from the flow files of the address;
  // nothing where there are no flow files.
  void RemoveFromFlow(const DomainAddress& address, const std::string& file);
  // Appends the flow-file entries (or box contents) of the address.
  virtual void ReadFlow(const DomainAddress& address,
                        FlowEntryList* entries) = 0;
  // Chooses the bundle for the next packet; false when none can be found.
  bool FindBundleName(BundleRequest* request, std::string* name);
  // Erases sent (empty) day bundles of the flavour and drops their entries;
  // true when at least one entry was removed.
  bool PurgeSentBundles(FlowEntryList* entries, bundor::Flavour flavour);
  // The messages for the log ("!" lines) of what went wrong unseen since the
  // last call, in order: flow files that could not be rewritten (each left
  // as it was), and once per run a rewritten flow file that could not keep
  // its owner.
  std::vector<std::string> TakeNotices();

 protected:
  OutboundArea(const std::string& root, uint32_t capabilities);
  // Rewrites the flow file `flow` from the entries of the flavour, noting a
  // failure and a lost owner for TakeNotices.
  void RewriteFlowNoted(const std::string& flow, const FlowEntryList& entries,
                        bundor::Flavour flavour);

 private:
  std::vector<std::string> notices_;
  bool owner_noticed_ = false;
  std::string root_;
  uint32_t capabilities_;
};

// "I", "C", "D", "F", "H" (not set gives "F").
const char* FlavourLetter(bundor::Flavour flavour);
// "Immediate", "Crash", "Direct", "Normal", "Hold" (not set gives "Normal").
const char* FlavourWord(bundor::Flavour flavour);
// n digits of base 32 ("0".."9", "A".."V") of the value as unsigned 16 bits.
std::string Base32(int value, int digits);
// "<domain>.<zone>.<net>.<node>.<point>" in signed decimal, "fidonet" for an
// empty domain name: the address part of LBSO names and long boxes.
std::string DecimalAddressName(const DomainAddress& address);
// True when the extension of the name (at most three characters after the
// last dot) begins with a day of the week: SU, MO, TU, WE, TH, FR or SA, in
// any case. Mail bundles carry such names, in the outbound and the inbound.
bool IsDayBundleName(const std::string& name);
// Today's day code: "SU", "MO", "TU", "WE", "TH", "FR" or "SA".
std::string DaySuffix();

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_OUTBOUND_AREA_H_
