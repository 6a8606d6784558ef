// The program started from a copy made with cp(1), as on a POSIX system.
#include <gtest/gtest.h>

#include <string>

#include "driver/command_line.h"
#include "driver_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::RunBundor;
using testing::ScopedTempDir;
using testing::WriteFile;

// DriverFixture supplies the compress file, the in, pkt and out directories, and Config().
class DriverPosixTest : public testing::DriverFixture {};

// No -C is given and the run starts in the temporary directory, not in bin. Only the program's own
// place can lead to the bundor.ctl copied beside it, and the empty pkt directory gives "Nothing to
// pack."
TEST_F(DriverPosixTest, DefaultConfigurationIsBesideTheProgram) {
  testing::MakeDirs(dir_.Sub("bin"));
  ASSERT_EQ(testing::Shell("cp '" + testing::BundorBinary() + "' '" +
                           dir_.Sub("bin/bundor") + "'"),
            0);
  WriteFile(dir_.Sub("bin/bundor.ctl"), testing::ReadFile(Config("")));
  testing::RunResult r =
      testing::RunProgram({dir_.Sub("bin/bundor"), "PACK"}, dir_.path());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Nothing to pack."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bundor
