// Process starts for the Windows tests.
#ifndef BUNDOR_TESTING_PROCESS_START_WIN32_H_
#define BUNDOR_TESTING_PROCESS_START_WIN32_H_

#include <windows.h>

namespace bundor {
namespace testing {

// CreateProcessA, tried again when the start fails with
// ERROR_INTERNAL_ERROR: under Wine a new process now and then dies while
// it sets itself up (its loader meets a taken address range), which says
// nothing about the program the test starts. Any other failure is given
// at once.
inline BOOL CreateTestProcess(char* command, BOOL inherit, DWORD flags,
                              void* environment, const char* dir,
                              STARTUPINFOA* startup,
                              PROCESS_INFORMATION* process) {
  constexpr int kTries = 5;
  for (int tried = 1;; ++tried) {
    if (CreateProcessA(nullptr, command, nullptr, nullptr, inherit, flags,
                       environment, dir, startup, process)) {
      return TRUE;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || tried == kTries) {
      return FALSE;
    }
  }
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTING_PROCESS_START_WIN32_H_
