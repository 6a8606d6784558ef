#include "pack/packet_names.h"

#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

std::string PacketWorkName(const std::string& out_path) {
  const std::string extension = ExtractExtension(out_path);
  const bool lower = !extension.empty() && LowerString(extension) == extension;
  return ForceExtension(out_path, lower ? "pkt" : "PKT");
}

PacketNames NamesOf(const std::string& path) {
  PacketNames names;
  names.path = path;
  names.is_out = UpperString(ExtractExtension(path)) == "OUT";
  names.work = names.is_out ? PacketWorkName(path) : path;
  return names;
}

namespace {

// The error of opening the packet for the update its packing is; 0 when
// the packet opens.
int OpenForUpdate(const std::string& path) {
  ByteFile file;
  const int rc = file.Open(path, ByteFile::Mode::kReadWriteExclusive);
  file.Close();
  return rc;
}

}  // namespace

NotReady MakeReady(const PacketNames& names) {
  if (!FileExists(names.path)) return {names.path + " is absent", false};
  // A packet another user is still writing may be invisible to the lock
  // test; it waits until it has settled.
  if (IsFileLocked(names.path) || MayStillBeWritten(names.path)) {
    // A packet we may not touch is not busy: it waits for the sysop.
    const int rc = OpenForUpdate(names.path);
    if (IsAccessDenied(rc)) {
      return {names.path + " cannot be packed: " + ErrorText(rc), true};
    }
    return {names.path + " is locked", false};
  }
  if (names.is_out && RenameFile(names.path, names.work) != 0) {
    return {"Unable to rename " + names.path + " to " + names.work, true};
  }
  return {};
}

}  // namespace bundor
