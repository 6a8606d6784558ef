// Process ids, directory locks and file claims, for the Windows build.
#include <windows.h>

#include "support/platform/platform.h"

namespace bundor {

int CurrentProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

bool ProcessMayExist(int pid) {
  if (pid <= 0) return true;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    return ::GetLastError() != ERROR_INVALID_PARAMETER;
  }
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

// The lock is a file inside the directory held open without sharing: the
// system closes it when the process ends, however it ends, and while it is
// open nobody can remove it or the directory.
struct DirectoryLock::State {
  HANDLE file = INVALID_HANDLE_VALUE;
};

DirectoryLock::DirectoryLock() = default;
DirectoryLock::~DirectoryLock() { Release(); }

int DirectoryLock::Acquire(const std::string& directory) {
  Release();
  const std::string path = directory + "\\lock";
  HANDLE file = ::CreateFileA(
      path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  state_.reset(new State);
  state_->file = file;
  return 0;
}

void DirectoryLock::Release() {
  if (state_ && state_->file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(state_->file);
  }
  state_.reset();
}

// A claim is a lock on one byte far beyond the end of the file, which no
// reader of the file ever meets; the system drops it when the handle is
// closed, also when the process ends. The handle shares everything, so
// that the archiver can read the file and it can be renamed or deleted.
struct FileClaim::State {
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

constexpr DWORD kClaimOffsetHigh = 0x7FFFFFFF;

// True when the file of the handle waits to be deleted: a run that
// finished with it deleted it while this one opened it.
bool DeletePending(HANDLE file) {
  FILE_STANDARD_INFO info = {};
  return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info,
                                        sizeof info) &&
         info.DeletePending;
}

}  // namespace

FileClaim::FileClaim() = default;
FileClaim::~FileClaim() { Release(); }

ClaimResult FileClaim::Acquire(const std::string& path) {
  Release();
  HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that is gone is not taken: the caller says what it says of a
  // file it cannot open.
  if (file == INVALID_HANDLE_VALUE) return ClaimResult::kFailed;
  OVERLAPPED at = {};
  at.OffsetHigh = kClaimOffsetHigh;
  ClaimResult result = ClaimResult::kClaimed;
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &at)) {
    result = ::GetLastError() == ERROR_LOCK_VIOLATION ? ClaimResult::kTaken
                                                      : ClaimResult::kFailed;
  } else if (DeletePending(file)) {
    result = ClaimResult::kTaken;
  }
  if (result != ClaimResult::kClaimed) {
    ::CloseHandle(file);
    return result;
  }
  state_.reset(new State);
  state_->file = file;
  return result;
}

void FileClaim::Release() {
  if (state_ && state_->file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(state_->file);
  }
  state_.reset();
}

}  // namespace bundor
