// Process ids and directory locks, for the Windows build.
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

}  // namespace bundor
