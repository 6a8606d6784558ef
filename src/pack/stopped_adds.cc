#include "pack/stopped_adds.h"

#include "archivers/member_list.h"
#include "outbound/flow_file.h"
#include "pack/add_record.h"
#include "support/files.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// The records in `directory` whose process is gone.
std::vector<std::string> RecordsOfStoppedRuns(
    const std::string& directory, bool own_too,
    const std::vector<DirEntry>& entries) {
  std::vector<std::string> records;
  int pid = 0;
  for (const DirEntry& entry : entries) {
    if ((entry.attributes & kAttrDirectory) != 0 ||
        !IsAddRecordName(entry.name, &pid)) {
      continue;
    }
    const bool own = pid == CurrentProcessId();
    if ((own && own_too) || (!own && !ProcessMayExist(pid))) {
      records.push_back(AddBackslash(directory) + entry.name);
    }
  }
  return records;
}

bool IsListedIn(const std::string& flow_file, const std::string& bundle) {
  FlowEntryList entries;
  (void)ReadFlowFile(ExistingName(flow_file), Flavour::kNormal, &entries);
  const std::string wanted = UpperString(FullPath(bundle));
  for (const FlowEntry& entry : entries) {
    if (UpperString(FullPath(entry.Name)) == wanted) return true;
  }
  return false;
}

// The record's members that the bundle holds, in lower case; false when
// that cannot be told.
bool MembersHeld(const AddRecord& record, std::set<std::string>* held) {
  if (!FileExists(record.bundle)) {
    // Only the rename gives the copy away, and the record goes before the
    // copy on every other way: the bundle was in place with the packets,
    // and a mailer has sent it since.
    for (const std::string& member : record.members) {
      held->insert(LowerString(member));
    }
    return true;
  }
  const MemberList list = ReadMemberList(record.bundle);
  if (list.kind != MemberListKind::kComplete) return false;
  for (const ArchiveMember& member : list.members) {
    held->insert(LowerString(ExtractFileName(member.name)));
  }
  return true;
}

class Finisher {
 public:
  Finisher(const std::string& path, StoppedAdds* out) : path_(path), out_(out) {}

  void Run() {
    // A record is forced to disk before the copy is renamed; one cut short
    // was written before, and nothing happened.
    if (!ReadAddRecord(path_, &record_)) return Drop("holds no whole record");
    // The copy still there: the bundle was never replaced. The work
    // directory of a run whose record stays is never removed.
    if (FileExists(record_.work)) {
      return Drop("names a bundle never put in place");
    }
    std::set<std::string> held;
    if (!MembersHeld(record_, &held)) {
      return Drop("names " + record_.bundle +
                  ", whose members cannot be read; its packets are kept");
    }
    bool done = ErasePackets(held);
    if (!held.empty()) done = List() && done;
    if (done) Remove();
  }

 private:
  void Line(char mark, const std::string& text) {
    out_->lines.push_back({mark, text});
  }

  void Remove() {
    const std::string kept = RemoveAddRecord(path_);
    if (!kept.empty()) Line(kMarkError, kept);
  }

  void Drop(const std::string& why) {
    Remove();
    Line(kMarkPack, "Removed " + path_ + ", left by a stopped run: it " + why);
  }

  // Erases the packets whose members the bundle holds; false when one of
  // them stays.
  bool ErasePackets(const std::set<std::string>& held) {
    bool all = true;
    for (size_t i = 0; i < record_.members.size(); ++i) {
      const std::string& packet = record_.packets[i];
      if (held.count(LowerString(record_.members[i])) == 0) continue;
      if (!FileExists(packet) || EraseFile(packet)) {
        Line(kMarkPack, ExtractFileName(packet) + " -> " +
                            ExtractFileName(record_.bundle) +
                            ", finished for a stopped run");
        continue;
      }
      Line(kMarkError, "Unable to erase \"" + packet + "\"");
      out_->held.insert(packet);
      all = false;
    }
    return all;
  }

  bool List() {
    if (record_.flow_file.empty() || !FileExists(record_.bundle) ||
        IsListedIn(record_.flow_file, record_.bundle)) {
      return true;
    }
    const int rc =
        AppendFlowLine(record_.flow_file, record_.send_mark, record_.bundle);
    if (rc == 0) {
      Line(kMarkPack, "Listed " + record_.bundle + " in " +
                          ExtractFileName(record_.flow_file) +
                          ", for a stopped run");
      return true;
    }
    Line(kMarkError, "Unable to list " + record_.bundle + " in " +
                         record_.flow_file + ", rc=#" + std::to_string(rc));
    return false;
  }

  std::string path_;
  StoppedAdds* out_;
  AddRecord record_;
};

}  // namespace

std::vector<DirEntry> ListEntries(const std::string& directory) {
  std::vector<DirEntry> entries;
  DirSearch search;
  DirEntry entry;
  for (int rc = search.First(AddBackslash(directory) + "*.*", kAllEntriesMask,
                             &entry);
       rc == 0; rc = search.Next(&entry)) {
    if (entry.name != "." && entry.name != "..") entries.push_back(entry);
  }
  return entries;
}

StoppedAdds FinishStoppedAdds(const std::string& directory, bool own_too,
                              const std::vector<DirEntry>& entries) {
  StoppedAdds out;
  for (const std::string& path :
       RecordsOfStoppedRuns(directory, own_too, entries)) {
    // Two runs that come to one record: one finishes it, the other leaves
    // the directory's nodes alone meanwhile.
    FileClaim claim;
    if (claim.Acquire(path) != ClaimResult::kClaimed) {
      out.in_hand_elsewhere = out.in_hand_elsewhere || FileExists(path);
      continue;
    }
    if (!FileExists(path)) continue;
    Finisher(path, &out).Run();
  }
  return out;
}

}  // namespace bundor
