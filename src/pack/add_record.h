// The record of an add in hand, written to disk before the bundle that holds
// the packets takes its place, and removed once the packets are erased and
// the bundle is listed. A run killed in between, or one that failed after
// the bundle was in place, leaves the record; the next run finishes it by
// the bundle's member list: members there mean the bundle is listed where
// it is not yet and the packets are erased; members absent mean nothing
// happened, and the packets are added as any others.
//
// The record lies beside the bundle, with the work directory of its run
// (BundleUpdate), under a hidden name that says the process that wrote it.
#ifndef BUNDOR_PACK_ADD_RECORD_H_
#define BUNDOR_PACK_ADD_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bundor {

struct AddRecord {
  std::string bundle;     // the bundle's full path once it is in place
  std::string work;       // the copy that takes its place (BundleUpdate)
  std::string flow_file;  // where it is to be listed; "" for none
  uint8_t send_mark = 0;  // of the flow line
  // The members' names in the bundle and the packets' paths in PktDir they
  // come from, in the same order.
  std::vector<std::string> members;
  std::vector<std::string> packets;
};

// The path of the record number `serial` of process `pid` in `directory`:
// ".bundor-<pid>-<serial>.add".
std::string AddRecordPath(const std::string& directory, int pid, int serial);

// True when `name` (a file name) is a record's; `*pid` is its process.
bool IsAddRecordName(const std::string& name, int* pid);

// Writes the record and, unless `sync` is false (the caller's barrier,
// SyncTogether, does that for many), forces it to the disk; 0 or the
// error code.
[[nodiscard]] int WriteAddRecord(const std::string& path,
                                 const AddRecord& record, bool sync = true);

// False when the file holds no complete record.
bool ReadAddRecord(const std::string& path, AddRecord* record);

// Removes the record; "" when it is gone, else the problem for the log. A
// record that stays is finished again by the next run, which finds its
// work done.
std::string RemoveAddRecord(const std::string& path);
// The same for a record whose removal already gave `rc`.
std::string RemovedAddRecord(const std::string& path, int rc);

}  // namespace bundor

#endif  // BUNDOR_PACK_ADD_RECORD_H_
