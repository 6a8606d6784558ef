// The run sequence of the program: banner, the two passes over the command
// line around the loading of the configuration, the checks, the commands in
// command-line order, and the leak report.
#ifndef BUNDOR_DRIVER_DRIVER_H_
#define BUNDOR_DRIVER_DRIVER_H_

#include <string>
#include <vector>

namespace bundor {

// Runs the program on the command-line words (without word 0) and gives the
// exit code. Refusals end the process at once with their exit code.
int RunBundor(const std::vector<std::string>& words);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_DRIVER_H_
