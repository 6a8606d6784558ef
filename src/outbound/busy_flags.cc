#include "outbound/busy_flags.h"

#include <climits>
#include <utility>

#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

// The program named on the second line of the packer's flags.
constexpr char kFlagProgram[] = "bundor";

// The content of a flag of process `pid` on this machine; without a machine
// name only the id, which no run takes for its own.
std::string FlagContentOf(int64_t pid, const std::string& host) {
  std::string content = std::to_string(pid) + "\n";
  if (!host.empty()) content += std::string(kFlagProgram) + " " + host + "\n";
  return content;
}

}  // namespace

std::string OwnFlagContent() {
  return FlagContentOf(CurrentProcessId(), HostName());
}

int64_t OwnFlagProcess(const std::string& content) {
  int64_t pid = 0;
  size_t digits = 0;
  // Process ids are ints: ten digits at the most.
  for (; digits < content.size() && digits < 10; ++digits) {
    const char c = content[digits];
    if (c < '0' || c > '9') break;
    pid = pid * 10 + (c - '0');
  }
  const std::string host = HostName();
  // Anything but exactly what the packer writes belongs to somebody else.
  if (pid <= 0 || pid > INT_MAX || host.empty() ||
      content != FlagContentOf(pid, host)) {
    return 0;
  }
  return pid;
}

bool RemoveLeftFlagTemporary(const std::string& directory,
                             const std::string& name) {
  int64_t pid = 0;
  if (!IsFlagTemporaryName(name, &pid) || pid == CurrentProcessId() ||
      ProcessMayExist(static_cast<int>(pid))) {
    return false;
  }
  return RemoveFileIfApproved(
      AddBackslash(directory) + name, [pid](const std::string& content) {
        return content.empty() || OwnFlagProcess(content) == pid;
      });
}

FlagResult BusyFlags::Create(const std::string& path) {
  if (own_.count(path) != 0 && FileExists(path)) return FlagResult::kCreated;
  // The exclusive creation closes the window between the busy test and the
  // flag: a flag that appeared meanwhile makes the creation fail.
  int left_error = 0;
  const int rc = CreateFileWithContent(path, OwnFlagContent(), &left_error);
  if (left_error != 0) {
    const size_t name = FileNameStart(path);
    left_.push_back({path.substr(0, name) +
                         FlagTemporaryName(path.substr(name),
                                           CurrentProcessId()),
                     left_error});
  }
  if (rc == 0) {
    own_.insert(path);
    return FlagResult::kCreated;
  }
  own_.erase(path);
  return FileExists(path) ? FlagResult::kBusy : FlagResult::kFailed;
}

std::vector<LeftFile> BusyFlags::TakeLeftFiles() {
  return std::exchange(left_, {});
}

FlagResult BusyFlags::Erase(const std::string& path) {
  if (own_.count(path) == 0) {
    return FileExists(path) ? FlagResult::kBusy : FlagResult::kRemoved;
  }
  if (RemoveFile(path) != 0 && FileExists(path)) return FlagResult::kFailed;
  own_.erase(path);
  return FlagResult::kRemoved;
}

bool BusyFlags::ErasedOwn(const std::string& path, int rc) {
  return rc == 0 && own_.erase(path) != 0;
}

int64_t BusyFlags::RemoveStale(const std::string& path) {
  if (own_.count(path) != 0) return 0;
  const int64_t self = CurrentProcessId();
  int64_t dead = 0;
  const bool removed =
      RemoveFileIfApproved(path, [self, &dead](const std::string& content) {
        const int64_t pid = OwnFlagProcess(content);
        // A live process of that id may be the packer at work, or another
        // program that got the id since: either way the flag stays.
        if (pid == 0 ||
            (pid != self && ProcessMayExist(static_cast<int>(pid)))) {
          return false;
        }
        dead = pid;
        return true;
      });
  return removed ? dead : 0;
}

}  // namespace bundor
