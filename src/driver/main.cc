// The program entry: hands the command-line words to the run sequence.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/platform/platform.h"

int main(int argc, char** argv) {
  bundor::PlatformInit(argc, argv);
  std::vector<std::string> words;
  for (int i = 1; i <= bundor::ArgumentCount(); ++i) {
    words.push_back(bundor::ArgumentText(i));
  }
  bundor::ExitProgram(bundor::RunBundor(words));
}
