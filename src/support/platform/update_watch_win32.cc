// Part of the Windows platform layer: UpdateWatch by a handle that shares
// nothing.
#include <windows.h>

#include "support/platform/platform.h"

namespace bundor {

struct UpdateWatch::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

UpdateWatch::UpdateWatch() : state_(new State) {}

UpdateWatch::~UpdateWatch() { End(); }

WatchStart UpdateWatch::Begin(const std::string& path, int* error) {
  End();
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION) {
      return WatchStart::kInUse;
    }
    *error = static_cast<int>(failure);
    return WatchStart::kCannotTell;
  }
  state_->handle = handle;
  return WatchStart::kWatching;
}

// No other process can open the file while the handle is held.
bool UpdateWatch::Opened() const { return false; }

void UpdateWatch::End() {
  if (state_->handle == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(state_->handle);
  state_->handle = INVALID_HANDLE_VALUE;
}

}  // namespace bundor
