// Reading, appending to and rewriting one flow file, and listing one file
// box: the file work that the outbound types share.
//
// A flow file is a text file of lines "<mark><path>" ending in kLineEnd, where
// the optional mark is "^" (erase after sending) or "#" (truncate after
// sending); a line starting with "~" has been sent and is skipped, as are
// empty lines.
#ifndef BUNDOR_OUTBOUND_FLOW_FILE_H_
#define BUNDOR_OUTBOUND_FLOW_FILE_H_

#include <cstdint>
#include <string>

#include "outbound/outbound_area.h"

namespace bundor {

// The name on disk of the path (NameOnDisk), every component in the case in
// which it exists; a name with a wildcard comes back as it is.
std::string ExistingName(const std::string& path);
// The same in *name; true when the file exists (a name with a wildcard is
// none).
bool LookUpExistingName(const std::string& path, std::string* name);

// Appends the entries of the flow file, with the flavour; a file that
// cannot be read adds nothing and gives false.
bool ReadFlowFile(const std::string& path, bundor::Flavour flavour,
                  FlowEntryList* entries);

// The entry that a flow-file line gives, its file looked up; false for a
// line that is skipped.
bool FlowEntryOfLine(const std::string& line, bundor::Flavour flavour,
                     FlowEntry* entry);

// The text of the flow-file line for `file` with the send mark.
std::string FlowLine(uint8_t send_mark, const std::string& file);

// Looks the entry's file up anew: its time and size now.
void LookUpFlowEntryAgain(FlowEntry* entry);

// How an appended flow line reaches the disk.
enum class FlowSync {
  kNow,      // before the append returns
  kByCaller  // by the caller's barrier (SyncTogether) for many lines
};

// Appends one line to the flow file, creating it when it does not exist;
// an existing file is never truncated. With FlowSync::kNow, returns once
// the line and the entries of the file's directory are on disk. 0 or the
// error code.
int AppendFlowLine(const std::string& path, uint8_t send_mark,
                   const std::string& file, FlowSync sync = FlowSync::kNow);

// Writes the entries of the flavour as the new content of the flow file.
// The file is replaced whole by a completed copy, so a reader sees the old
// or the new content, never a part; on failure the old file is left as it
// was. A missing file that would stay empty is not created. The new file
// keeps the owner, group and permissions of the old one; *owner_kept is
// false where its owner could not be kept. 0 or the error code.
int RewriteFlowFile(const std::string& path, const FlowEntryList& entries,
                    bundor::Flavour flavour, bool* owner_kept);

// Appends every plain file (not hidden, not a directory) in the directory
// (with a trailing separator) as an entry with send mark "^".
void ReadBoxDirectory(const std::string& directory, bundor::Flavour flavour,
                      FlowEntryList* entries);

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_FLOW_FILE_H_
