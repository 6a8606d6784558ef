// What STATUS shows: the mail waiting in PktDir, the outbound and the
// inbound, and the busy flags, read from the disk without changing it.
#ifndef BUNDOR_DRIVER_STATUS_QUEUE_H_
#define BUNDOR_DRIVER_STATUS_QUEUE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outbound/outbound_address.h"
#include "support/address.h"

namespace bundor {

class Config;
class Outbounds;

// A number of files: how many, their bytes, and the age in seconds of the
// oldest (-1 when there is none).
struct FileGroup {
  int count = 0;
  int64_t bytes = 0;
  int64_t oldest_age = -1;

  void Add(int64_t size, int64_t age);
};

// The files listed for a node under one flavour (in a flow file, or lying
// in its box): the mail bundles, and every other file.
struct FlavourQueue {
  Flavour flavour = Flavour::kNormal;
  FileGroup bundles;
  FileGroup files;
};

struct NodeQueue {
  std::string text;   // "<address>@<domain>"
  FileGroup packets;  // in PktDir
  bool held = false;  // a NOPACK line keeps its packets in PktDir
  std::vector<FlavourQueue> flavours;  // only those with files
};

// Whether the process that owns a busy flag still runs.
enum class FlagOwner { kAlive, kGone, kUnknown };

struct FlagStatus {
  std::string path;
  std::string node;     // the address its name gives
  int64_t pid = 0;      // 0: the flag names none
  std::string program;  // as the packer writes them; "" when not given
  std::string host;
  int64_t age = -1;
  // kUnknown for a flag without a process, or written on another machine.
  FlagOwner owner = FlagOwner::kUnknown;
};

struct QueueStatus {
  std::string mode;      // "BSO", ...
  std::string outbound;  // the root of the mode
  std::string pkt_dir;
  std::string incoming_dir;
  std::map<FtnAddress, NodeQueue> nodes;  // in address order
  std::vector<FlagStatus> flags;
  // The inbound: bundles UNPACK takes, bundles a NOUNPACK mask keeps, and
  // bundles set aside as "bad".
  FileGroup waiting;
  FileGroup kept;
  FileGroup bad;
  // Why something could not be looked at.
  std::vector<std::string> problems;
};

// Reads the queue as it is now. Nothing is written, made or removed.
QueueStatus ReadQueueStatus(const Config& config, const Outbounds& outbounds);

// The owner of a flag of that content on this machine: the process id on
// its first line (after any blanks), and "<program> <host>" on its second
// when the packer wrote it.
void ReadFlagContent(const std::string& content, FlagStatus* flag);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_STATUS_QUEUE_H_
