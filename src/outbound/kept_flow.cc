/*
 * Caches, for the one address whose busy flag is held, each flavour's flow-file entries together
 * with a stamp of the file taken before it was read. Hold picks the address and ReadAnew fills the
 * cache from the disk. Read then serves the cache only while every stamp still matches the disk.
 * Appended adds a line this process wrote and re-stamps that file, so the process's own writes do
 * not spoil the cache. Forget and Release drop it.
 */
#include "outbound/kept_flow.h"

#include "outbound/flow_file.h"

namespace bundor {

namespace {

// Every field must match, and the domain and outbound names are compared exactly, letter case
// included.
bool SameAddress(const DomainAddress& a, const DomainAddress& b) {
  return a.Address == b.Address && a.DomainName == b.DomainName &&
         a.OutboundName == b.OutboundName && a.MainZone == b.MainZone;
}

// A flavour not found in kFlavourOrder gives kFlavourCount, which is never a valid index into
// files_.
size_t IndexOf(Flavour flavour) {
  for (size_t i = 0; i < kFlavourCount; ++i) {
    if (kFlavourOrder[i] == flavour) return i;
  }
  return kFlavourCount;
}

}  // namespace

// The cache is cleared, so nothing kept for an earlier address can be served for this one.
void KeptFlow::Hold(const DomainAddress& address) {
  holding_ = true;
  held_ = address;
  files_.clear();
}

void KeptFlow::Release() {
  holding_ = false;
  files_.clear();
}

bool KeptFlow::Holds(const DomainAddress& address) const {
  return holding_ && SameAddress(address, held_);
}

// A stamp that cannot be read is the default stamp, the same as for a missing file.
FileStamp KeptFlow::StampNow(const std::string& path) {
  FileStamp stamp;
  if (ReadFileStamp(path, &stamp) != 0) return FileStamp();
  return stamp;
}

// All stamps are checked before anything is appended, so a false return leaves `entries` as it
// was.
bool KeptFlow::Read(FlowEntryList* entries) const {
  if (files_.empty()) return false;
  for (const File& file : files_) {
    if (StampNow(file.path) != file.stamp) return false;
  }
  for (const File& file : files_) {
    for (FlowEntry entry : file.entries) {
      LookUpFlowEntryAgain(&entry);
      entries->push_back(entry);
    }
  }
  return true;
}

void KeptFlow::ReadAnew(const std::vector<std::string>& paths,
                        FlowEntryList* entries) {
  std::vector<File> files(paths.size());
  // The files are kept only when there is exactly one path for each flavour.
  bool keep = holding_ && paths.size() == kFlavourCount;
  for (size_t i = 0; i < paths.size() && i < kFlavourCount; ++i) {
    files[i].path = paths[i];
    // The stamp before the content: a change in between shows at the next
    // read as a changed stamp.
    files[i].stamp = StampNow(paths[i]);
    const bool read =
        ReadFlowFile(paths[i], kFlavourOrder[i], &files[i].entries);
    // A file read under another letter case than its path, or one that
    // cannot be read, has no stamp to watch: such files are read each time.
    if (read == (files[i].stamp == FileStamp())) keep = false;
    entries->insert(entries->end(), files[i].entries.begin(),
                    files[i].entries.end());
  }
  // The old cache goes even when the new one is not kept, so a failed keep never leaves stale
  // files behind.
  files_.clear();
  if (keep) files_.swap(files);
}

bool KeptFlow::Unchanged(Flavour flavour) const {
  const size_t i = IndexOf(flavour);
  // With nothing kept the answer is false.
  return i < files_.size() && StampNow(files_[i].path) == files_[i].stamp;
}

void KeptFlow::Appended(Flavour flavour, uint8_t send_mark,
                        const std::string& file) {
  const size_t i = IndexOf(flavour);
  if (i >= files_.size()) return;
  FlowEntry entry;
  if (FlowEntryOfLine(FlowLine(send_mark, file), flavour, &entry)) {
    files_[i].entries.push_back(entry);
  }
  // The file is re-stamped even when the line did not parse, so this process's own append does not
  // make the next Read fail.
  files_[i].stamp = StampNow(files_[i].path);
}

void KeptFlow::Forget() { files_.clear(); }

}  // namespace bundor
