// The log: one line per event, to the log file and to the console.
#ifndef BUNDOR_SUPPORT_LOG_H_
#define BUNDOR_SUPPORT_LOG_H_

#include <cstddef>
#include <string>

namespace bundor {

// Marks of log lines.
constexpr char kMarkPack = 'p';
constexpr char kMarkUnpack = 'u';
constexpr char kMarkError = '!';

// Appends "<mark> DD Mon HH:MM:SS BNDR <message>" and kLineEnd to the log (when
// `log_file` is not empty; the file is opened and closed for this one line)
// and writes "<mark> HH:MM:SS <message>" and kLineEnd to the console. An empty
// message gives an empty line in both. A log file that cannot be opened or
// written loses the file line; the first such failure of the run is told on
// the console with the mark "!", the path and the system's reason.
//
// In a quiet run (support/console.h) only lines with the mark "!" reach
// the console, on standard error.
void LogLine(const std::string& log_file, char mark,
             const std::string& message);

// A LogLine about something asked that was not done (a packet or bundle
// that failed or was kept back): its console line is a problem also in a
// quiet run, and the run counts it as trouble.
void LogTrouble(const std::string& log_file, char mark,
                const std::string& message);

// A line for the log file alone: detail that only a later reader of the
// log needs, or that the console has shown already (an archiver's own
// error output). Written, and its control characters escaped, as LogLine
// writes its file line.
void LogDetail(const std::string& log_file, char mark,
               const std::string& message);

// Holding lines back, for work whose outcome is told later than the lines
// that follow it (PACK makes the adds of many destinations durable
// together). While a hold lasts, lines are kept in order and written when
// it ends; a slot keeps a place among them for lines given later. A run
// killed meanwhile loses the lines held.
void HoldLogLines();
// Reserves a slot at the end of the held lines, holding from now on.
std::size_t ReserveLogSlot();
// The lines logged while `slot` is filled go into it.
void FillLogSlot(std::size_t slot);
void EndLogSlot();
// Writes the held lines, slots in their places, and ends the hold.
void ReleaseLogLines();
bool LogLinesHeld();

// Problems told once in a run (an unreadable directory or packet), however
// many commands meet them: true the first time `problem` is to be told; it
// then counts as told.
bool FirstTelling(const std::string& problem);
// A new run tells every problem again.
void ForgetToldProblems();

// Lets the next log failure be told again (tests).
void ForgetLogFailureForTesting();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_LOG_H_
