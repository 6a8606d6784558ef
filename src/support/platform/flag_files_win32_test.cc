// Flag files and processes on Win32: ended processes, and the hold that a
// remover has on the flag while it decides.
#include <gtest/gtest.h>
#include <windows.h>
// The Win32 headers map ReplaceFile to ReplaceFileA, which is not ours.
#undef ReplaceFile

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/process_start_win32.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

// Starts the command interpreter with a command that ends at once, and
// waits for it; the process handle stays open when `keep` is given.
DWORD EndedProcess(HANDLE* keep) {
  std::string comspec = EnvironmentValue("COMSPEC");
  if (comspec.empty()) comspec = "C:\\windows\\system32\\cmd.exe";
  std::string line = "\"" + comspec + "\" /C exit 0";
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  EXPECT_TRUE(testing::CreateTestProcess(command.data(), FALSE, 0, nullptr,
                                         nullptr, &startup, &process));
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, 60000);
  if (keep != nullptr) {
    *keep = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
  return process.dwProcessId;
}

TEST(ProcessWin32Test, EndedProcessIsGone) {
  EXPECT_FALSE(ProcessMayExist(EndedProcess(nullptr)));
  // A handle kept open keeps the process object, not the process.
  HANDLE kept = nullptr;
  const DWORD pid = EndedProcess(&kept);
  EXPECT_FALSE(ProcessMayExist(static_cast<int>(pid)));
  CloseHandle(kept);
}

class FlagFileWin32Test : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
  const std::string flag_ = dir_.Sub("139c0002.bsy");
};

TEST_F(FlagFileWin32Test, ANameInAnotherCaseIsTaken) {
  testing::WriteFile(dir_.Sub("139C0002.BSY"), "");
  EXPECT_NE(0, CreateFileWithContent(flag_, "1\n"));
  EXPECT_EQ("", testing::ReadFile(flag_));
}

// While the remover decides, the flag can be neither replaced nor removed
// by anybody else, so the file it removes is the one it read.
TEST_F(FlagFileWin32Test, NobodyElseTouchesTheFlagMeanwhile) {
  testing::WriteFile(flag_, "old\n");
  testing::WriteFile(dir_.Sub("new"), "new\n");
  EXPECT_TRUE(RemoveFileIfApproved(flag_, [this](const std::string&) {
    EXPECT_NE(0, ReplaceFile(dir_.Sub("new"), flag_));
    EXPECT_FALSE(
        RemoveFileIfApproved(flag_, [](const std::string&) { return true; }));
    return true;
  }));
  EXPECT_FALSE(testing::Exists(flag_));
  EXPECT_EQ("new\n", testing::ReadFile(dir_.Sub("new")));
}

}  // namespace
}  // namespace bundor
