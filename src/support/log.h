// The log: one line per event, to the log file and to the console.
#ifndef BUNDOR_SUPPORT_LOG_H_
#define BUNDOR_SUPPORT_LOG_H_

#include <string>

namespace bundor {

// Marks of log lines.
constexpr char kMarkPack = 'p';
constexpr char kMarkUnpack = 'u';
constexpr char kMarkError = '!';

// Appends "<mark> DD Mon HH:MM:SS BNDR <message>\r\n" to the log file (when
// `log_file` is not empty; the file is opened and closed for this one line)
// and writes "<mark> HH:MM:SS <message>\r\n" to the console. An empty
// message gives an empty line in both. Failures lose the file line silently.
void LogLine(const std::string& log_file, char mark,
             const std::string& message);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_LOG_H_
