#include "outbound/flow_file.h"

#include <vector>

#include "support/files.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// A rewritten flow file is first written under its own name with this
// suffix and a number: no mailer takes "*.flo.tmp0" for a flow file.
constexpr char kTempSuffix[] = ".tmp";
constexpr int kTempAttempts = 100;

const char* MarkText(uint8_t send_mark) {
  if (send_mark == kSendMarkKill) return "^";
  if (send_mark == kSendMarkTruncate) return "#";
  return "";
}

// False when the file-name part is empty or holds "*" or "?", which would
// turn a search for the name into a pattern match.
bool IsLiteralName(const std::string& path) {
  const size_t name_start = FileNameStart(path);
  return name_start < path.size() &&
         path.find_first_of("*?", name_start) == std::string::npos;
}

// Splits a flow-file line into its mark and path; false for lines that
// are skipped (empty, or sent and marked with "~").
bool ParseFlowLine(const std::string& line, FlowEntry* entry) {
  if (line.empty() || line[0] == '~') return false;
  entry->SendMark = kSendMarkNone;
  if (line[0] == '^') entry->SendMark = kSendMarkKill;
  if (line[0] == '#') entry->SendMark = kSendMarkTruncate;
  entry->Name = entry->SendMark == kSendMarkNone ? line : line.substr(1);
  return true;
}

// Fills Time and Size from a search for the entry's file. A name with a
// wildcard cannot be looked up literally and counts as absent.
void LookUpFile(FlowEntry* entry) {
  if (!IsLiteralName(entry->Name)) return;
  DirSearch search;
  DirEntry found;
  if (search.First(entry->Name, kAllEntriesMask, &found) != 0) return;
  entry->Time = static_cast<int32_t>(found.time);
  entry->Size = found.size;
}

// Creates an empty file of a free name beside the path.
int CreateTempBeside(const std::string& path, std::string* temp) {
  int rc = 0;
  for (int i = 0; i < kTempAttempts; ++i) {
    *temp = path + kTempSuffix + IntToText(i);
    rc = CreateFileExclusive(*temp);
    if (rc == 0) return 0;
  }
  return rc;
}

// Writes the lines, each with its line end, and makes sure they are on the
// disk before the file is closed.
int WriteSynced(const std::string& path,
                const std::vector<std::string>& lines) {
  TextFileWriter writer;
  int rc = writer.Create(path);
  if (rc != 0) return rc;
  for (size_t i = 0; rc == 0 && i < lines.size(); ++i) {
    rc = writer.Write(lines[i]);
    if (rc == 0) rc = writer.WriteLineEnd();
  }
  if (rc == 0) rc = writer.Sync();
  int close_rc = writer.Close();
  return rc != 0 ? rc : close_rc;
}

}  // namespace

bool LookUpExistingName(const std::string& path, std::string* name) {
  *name = path;
  if (!IsLiteralName(path)) return false;
  // The directory's name on disk, then the file's own name as the directory
  // lists it, also where the file system ignores case and NameOnDisk gives
  // the path as it is. The search finds the file in another case itself, so
  // a missing file is looked for once, not twice.
  const size_t start = FileNameStart(path);
  *name =
      (start == 0 ? "" : NameOnDisk(path.substr(0, start))) + path.substr(start);
  DirSearch search;
  DirEntry found;
  if (search.First(*name, kAllEntriesMask, &found) != 0) return false;
  *name = CutText(name->substr(0, FileNameStart(*name)) + found.name);
  return true;
}

std::string ExistingName(const std::string& path) {
  std::string name;
  (void)LookUpExistingName(path, &name);
  return name;
}

bool ReadFlowFile(const std::string& path, bundor::Flavour flavour,
                  FlowEntryList* entries) {
  TextFileReader reader;
  if (reader.Open(path) != 0) return false;
  std::string line;
  while (reader.ReadLine(&line)) {
    FlowEntry entry;
    if (FlowEntryOfLine(line, flavour, &entry)) entries->push_back(entry);
  }
  reader.Close();
  return true;
}

bool FlowEntryOfLine(const std::string& line, bundor::Flavour flavour,
                     FlowEntry* entry) {
  if (!ParseFlowLine(line, entry)) return false;
  entry->Flavour = flavour;
  LookUpFile(entry);
  return true;
}

std::string FlowLine(uint8_t send_mark, const std::string& file) {
  return MarkText(send_mark) + file;
}

void LookUpFlowEntryAgain(FlowEntry* entry) {
  entry->Time = -1;
  entry->Size = -1;
  LookUpFile(entry);
}

int AppendFlowLine(const std::string& path, uint8_t send_mark,
                   const std::string& file, FlowSync sync) {
  const std::string target = ExistingName(path);
  TextFileWriter writer;
  int rc = writer.OpenAppend(target);
  if (rc != 0 && !FileExists(target)) {
    // Only a missing file is created: one that merely refuses the append
    // keeps its lines.
    int create_rc = CreateFileExclusive(target);
    rc = writer.OpenAppend(target);
    if (rc != 0 && create_rc != 0) rc = create_rc;
  }
  if (rc != 0) return rc;
  rc = writer.Write(FlowLine(send_mark, file));
  if (rc == 0) rc = writer.WriteLineEnd();
  // The packets in the bundle are erased next: the line must be on disk,
  // and so must the names in the directory (a new flow file's, and the
  // bundle's, which the caller renamed into the same directory).
  const bool now = sync == FlowSync::kNow;
  if (rc == 0 && now) rc = writer.Sync();
  int close_rc = writer.Close();
  if (rc == 0 && close_rc == 0 && now) {
    rc = SyncDirectory(ExtractDirectory(target));
  }
  return rc != 0 ? rc : close_rc;
}

int RewriteFlowFile(const std::string& path, const FlowEntryList& entries,
                    bundor::Flavour flavour, bool* owner_kept) {
  *owner_kept = true;
  std::vector<std::string> lines;
  for (const FlowEntry& entry : entries) {
    if (entry.Flavour != flavour) continue;
    lines.push_back(MarkText(entry.SendMark) + entry.Name);
  }
  const std::string target = ExistingName(path);
  if (lines.empty() && !FileExists(target)) return 0;
  std::string temp;
  int rc = CreateTempBeside(target, &temp);
  if (rc != 0) return rc;
  rc = WriteSynced(temp, lines);
  // The mailer may run as another user, or rely on group write: the new
  // file must let it do what the old one did.
  if (rc == 0 && FileExists(target)) {
    rc = CopyOwnership(target, temp, owner_kept);
  }
  if (rc == 0) rc = ReplaceFile(temp, target);
  // The error that counts is the one above; a temporary copy left behind is
  // never taken for a flow file.
  if (rc != 0) (void)RemoveFile(temp);
  return rc;
}

void ReadBoxDirectory(const std::string& box, bundor::Flavour flavour,
                      FlowEntryList* entries) {
  // The entries are named as the box is on disk.
  const std::string directory = NameOnDisk(box);
  DirSearch search;
  DirEntry found;
  int rc = search.First(directory + "*.*", kAllEntriesMask, &found);
  for (; rc == 0; rc = search.Next(&found)) {
    if ((found.attributes & kNotPlainFileMask) != 0) continue;
    FlowEntry entry;
    entry.Flavour = flavour;
    entry.SendMark = kSendMarkKill;
    entry.Name = CutText(directory + found.name);
    entry.Time = static_cast<int32_t>(found.time);
    entry.Size = found.size;
    entries->push_back(entry);
  }
}

}  // namespace bundor
