#include "outbound/outbound_area.h"

#include <utility>

#include "outbound/bundle_name.h"
#include "outbound/flow_file.h"
#include "outbound/flow_file_area.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

static_assert(static_cast<int>(Flavour::kHold) == kFlavourCount - 1,
              "the flavours index the letter and word tables");

const char* const kFlavourLetters[] = {"I", "C", "D", "F", "H"};
const char* const kFlavourWords[] = {"Immediate", "Crash", "Direct", "Normal",
                                     "Hold"};
const char* const kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
const char kBase32Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

int FlavourIndex(Flavour flavour) {
  int index = static_cast<int>(flavour);
  return index < kFlavourCount ? index : static_cast<int>(Flavour::kNormal);
}

bool FlavourMatches(Flavour entry, Flavour wanted) {
  return wanted == Flavour::kNotSet || entry == wanted;
}

const char* DayCode(int day_of_week) {
  return kDayCodes[((day_of_week % 7) + 7) % 7];
}

bool IsSameDay(uint32_t packed_time, const LocalDate& date) {
  PackedTimeFields fields = DecodePackedTime(packed_time);
  return fields.year == date.year && fields.month == date.month &&
         fields.day == date.day;
}

// The last listed day bundle of the flavour that was written today.
const FlowEntry* FindTodaysBundle(const FlowEntryList& entries, Flavour flavour,
                                  const LocalDate& today) {
  const FlowEntry* found = nullptr;
  for (const FlowEntry& entry : entries) {
    if (entry.Time != -1 && IsDayBundleName(entry.Name) &&
        IsSameDay(static_cast<uint32_t>(entry.Time), today) &&
        FlavourMatches(entry.Flavour, flavour)) {
      found = &entry;
    }
  }
  return found;
}

// A day bundle of the flavour that the mailer has sent and truncated.
bool IsSentBundle(const FlowEntry& entry, Flavour flavour) {
  return entry.Size == 0 && IsDayBundleName(entry.Name) &&
         FlavourMatches(entry.Flavour, flavour);
}

bool HasSentBundles(const FlowEntryList& entries, Flavour flavour) {
  for (const FlowEntry& entry : entries) {
    if (IsSentBundle(entry, flavour)) return true;
  }
  return false;
}

// directory + body + "." + day code + "0".
std::string NewBundleName(const std::string& directory, const std::string& body,
                          const LocalDate& today) {
  return CutText(directory + body + "." + DayCode(today.day_of_week) + "0");
}

// True when the destination's flow files or box list the file `name`.
bool IsListed(const FlowEntryList& entries, const std::string& name) {
  const std::string wanted = UpperString(name);
  for (const FlowEntry& entry : entries) {
    if (UpperString(entry.Name) == wanted) return true;
  }
  return false;
}

// Moves from the proposed name on until it names a bundle that may take
// the packet, or a free name; false when the bundle is locked or the names
// are used up and the request does not allow a way out. A file that the
// destination's own entries do not list is never added to: with TIME names
// it may be another node's bundle of the same second, made by another run.
bool SettleBundleName(const std::string& directory, const LocalDate& today,
                      const FlowEntryList& entries, BundleRequest* request,
                      std::string* name) {
  for (;;) {
    DirEntry file;
    {
      DirSearch search;
      request->NameIsFree = search.First(*name, kAllEntriesMask, &file) != 0;
      if (request->NameIsFree) return true;
    }
    const bool listed = IsListed(entries, *name);
    bool bad = file.size == 0 || !listed;  // size 0: sent and truncated
    if (listed && IsFileLocked(*name)) {
      if (!request->CreateUniqueIfLocked) return false;
      bad = true;
    }
    if (request->SizeLimit != 0 && file.size >= request->SizeLimit) bad = true;
    if (!IsSameDay(file.time, today)) bad = true;
    if (!bad) return true;
    if (!NextFreeLastChar(name)) {
      if (!request->CreateUniqueIfExhausted) return false;
      *name = NewBundleName(directory, UniqueTimeName(), today);
    }
    request->IsNewBundle = true;
  }
}

}  // namespace

OutboundArea::OutboundArea(const std::string& root, uint32_t capabilities)
    : root_(StripBackslash(root)), capabilities_(capabilities) {
  CreatePath(root_);
}

OutboundArea::~OutboundArea() = default;

void OutboundArea::EnsureDirectory(const DomainAddress& address,
                                   Flavour flavour) {
  const std::string directory = DirectoryFor(address, flavour);
  // An existing directory always lists at least its "." entry.
  if (!DirectoryHasEntries(directory)) CreatePath(directory);
}

void OutboundArea::RemoveFromFlow(const DomainAddress& address,
                                  const std::string& file) {
  const uint32_t needed = kCapBundleNames | kCapRewriteFlow;
  FlowFileArea* flow_files = FlowFiles();
  if ((capabilities_ & needed) != needed || flow_files == nullptr) return;
  FlowEntryList entries;
  // Rewritten from what is on the disk now, as a purge is.
  flow_files->ReadFlowAnew(address, &entries);
  const std::string target = UpperString(FullPath(file));
  FlowEntryList kept;
  for (FlowEntry& entry : entries) {
    if (UpperString(FullPath(entry.Name)) != target) {
      kept.push_back(std::move(entry));
    }
  }
  flow_files->WriteFlow(address, kept);
}

bool OutboundArea::PurgeSentBundles(FlowEntryList* entries, Flavour flavour) {
  // Removing one entry does not change whether another one qualifies, so a
  // single pass in list order does what repeated searches would.
  FlowEntryList kept;
  bool removed = false;
  for (FlowEntry& entry : *entries) {
    if (IsSentBundle(entry, flavour)) {
      // The flow line may name the bundle in another case than the disk. A
      // bundle that cannot be erased is empty and sent; the mailer skips it
      // and the next purge tries again.
      (void)EraseFile(NameOnDisk(entry.Name));
      removed = true;
    } else {
      kept.push_back(std::move(entry));
    }
  }
  entries->swap(kept);
  return removed;
}

bool OutboundArea::FindBundleName(BundleRequest* request, std::string* name) {
  if ((capabilities_ & kCapBundleNames) == 0) return false;
  const std::string directory =
      DirectoryFor(request->Destination, request->Flavour);
  FlowEntryList entries;
  ReadFlow(request->Destination, &entries);
  FlowFileArea* flow_files = FlowFiles();
  // The flow files are rewritten from these entries: from what is on the
  // disk now, not from what was kept of them.
  if (flow_files != nullptr && HasSentBundles(entries, request->Flavour)) {
    entries.clear();
    flow_files->ReadFlowAnew(request->Destination, &entries);
  }
  const LocalDate today = CurrentDate();
  // Bundles of a flavour without a box of its own lie in another box and
  // are listed under that box's flavour.
  const FlowEntry* found =
      FindTodaysBundle(entries, ListedFlavour(request->Flavour), today);
  request->IsNewBundle = found == nullptr;
  if (found != nullptr) {
    *name = found->Name;
  } else {
    *name = NewBundleName(
        directory,
        NameBody(request->NameFormat, request->Own, request->Destination),
        today);
  }
  if (!SettleBundleName(directory, today, entries, request, name)) {
    return false;
  }
  if (PurgeSentBundles(&entries, request->Flavour) &&
      (capabilities_ & kCapRewriteFlow) != 0 && flow_files != nullptr) {
    flow_files->WriteFlow(request->Destination, entries);
  }
  return true;
}

void OutboundArea::RewriteFlowNoted(const std::string& flow,
                                    const FlowEntryList& entries,
                                    Flavour flavour) {
  bool owner_kept = true;
  if (RewriteFlowFile(flow, entries, flavour, &owner_kept) != 0) {
    notices_.push_back("Unable to rewrite " + flow + "; it is left as it was");
    return;
  }
  if (owner_kept || owner_noticed_) return;
  // Once per run: every later rewrite would fail alike.
  owner_noticed_ = true;
  notices_.push_back("Unable to keep the owner of " + flow +
                     " when rewriting it; group and mode are kept");
}

std::vector<std::string> OutboundArea::TakeNotices() {
  std::vector<std::string> notices;
  notices.swap(notices_);
  return notices;
}

const char* FlavourLetter(Flavour flavour) {
  return kFlavourLetters[FlavourIndex(flavour)];
}

const char* FlavourWord(Flavour flavour) {
  return kFlavourWords[FlavourIndex(flavour)];
}

std::string Base32(int value, int digits) {
  unsigned bits = static_cast<uint16_t>(value);
  std::string text(digits > 0 ? digits : 0, '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = kBase32Digits[bits & 0x1F];
    bits >>= 5;
  }
  return text;
}

bool IsDayBundleName(const std::string& name) {
  const std::string extension = ExtractExtension(name);
  if (extension.size() < 2) return false;
  const std::string day = UpperString(extension.substr(0, 2));
  for (const char* code : kDayCodes) {
    if (day == code) return true;
  }
  return false;
}

std::string DecimalAddressName(const DomainAddress& address) {
  const FtnAddress& a = address.Address;
  const std::string domain =
      address.DomainName.empty() ? "fidonet" : address.DomainName;
  return domain + "." + IntToText(a.Zone) + "." + IntToText(a.Net) + "." +
         IntToText(a.Node) + "." + IntToText(a.Point);
}

std::string DaySuffix() { return DayCode(DayOfWeek()); }

}  // namespace bundor
