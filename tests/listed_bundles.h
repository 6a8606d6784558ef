// What flow files announce and what the announced bundles hold, read as
// the mailer and the node at the other end would read them.
#ifndef BUNDOR_TESTS_LISTED_BUNDLES_H_
#define BUNDOR_TESTS_LISTED_BUNDLES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace testing {

// The files a flow file lists, without their send marks.
inline std::vector<std::string> ListedBundles(const std::string& flow) {
  std::vector<std::string> bundles;
  if (!Exists(flow)) return bundles;
  const std::string text = ReadFile(flow);
  for (size_t start = 0, end;
       (end = text.find(kLineEnd, start)) != std::string::npos;
       start = end + std::string(kLineEnd).size()) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() &&
        std::string("^#~").find(line[0]) != std::string::npos) {
      line.erase(0, 1);
    }
    if (!line.empty()) bundles.push_back(line);
  }
  return bundles;
}

// The contents of the members of `bundle`, extracted into the emptied
// directory `scratch` by `extract` (a shell command run there, in which
// @B@ stands for the bundle). A bundle the command cannot read fails the
// test.
inline std::vector<std::string> BundleContents(const std::string& extract,
                                               const std::string& bundle,
                                               const std::string& scratch) {
  Shell("rm -rf '" + scratch + "'");
  MakeDirs(scratch);
  std::string command = extract;
  command.replace(command.find("@B@"), 3, "'" + bundle + "'");
  EXPECT_EQ(Shell("cd '" + scratch + "' && " + command), 0)
      << bundle << " is not a whole bundle";
  std::vector<std::string> contents;
  for (const std::string& name : ListDir(scratch)) {
    contents.push_back(ReadFile(scratch + "/" + name));
  }
  return contents;
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_LISTED_BUNDLES_H_
