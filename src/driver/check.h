// The CHECK command: tests the configuration against the disk and the
// programs it names, without changing anything, and tells one line per
// finding.
#ifndef BUNDOR_DRIVER_CHECK_H_
#define BUNDOR_DRIVER_CHECK_H_

#include <string>
#include <vector>

namespace bundor {

class Config;
class Outbounds;

// The exit statuses of a run with CHECK.
constexpr int kCheckAllWell = 0;
constexpr int kCheckErrors = 1;        // something will not work
constexpr int kCheckOnlyWarnings = 2;  // works, but a peer may miss mail

enum class Severity { kOk, kWarning, kError };

struct Finding {
  Severity severity = Severity::kOk;
  std::string text;  // without the severity word and the line end
};

// Every finding: the working directories and outbound roots (they exist,
// may be listed and written), the log file (it can be written, or made),
// the programs of the archiver commands and the command interpreter (they
// can be found), the archivers that must ADD (they can), and directories
// of the BSO outbound in a letter case that mailers on this system do not
// send from.
std::vector<Finding> CheckConfig(const Config& config,
                                 const Outbounds& outbounds);

// "ok: ...", "warning: ..." or "error: ..." without the line end.
std::string FindingLine(const Finding& finding);

// The last line of CHECK: "CHECK: all well" or the counts.
std::string CheckSummary(const std::vector<Finding>& findings);

// The exit status the findings give.
int CheckStatus(const std::vector<Finding>& findings);

// Tells every finding on the console (a quiet run tells only warnings and
// errors) and gives the exit status.
int RunCheck(const Config& config, const Outbounds& outbounds);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_CHECK_H_
