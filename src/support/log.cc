#include "support/log.h"

#include <set>
#include <vector>

#include "support/clock.h"
#include "support/console.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

// Opens the log for appending. A missing log is created first, and never by
// truncating: another program that creates the same log in that moment
// keeps its line. Gives the error that says why the log cannot be opened.
int OpenLog(const std::string& log_file, TextFileWriter* writer) {
  if (writer->OpenAppend(log_file) == 0) return 0;
  const int created = CreateFileExclusive(log_file);
  const int rc = writer->OpenAppend(log_file);
  if (rc == 0) return 0;
  // A log that could not be created says why (a missing directory, one we
  // may not write in); an existing one that cannot be opened says so itself.
  uint8_t attributes = 0;
  return created != 0 && GetAttributes(log_file, &attributes) != 0 ? created
                                                                   : rc;
}

int WriteFileLine(const std::string& log_file, char mark,
                  const std::string& message) {
  TextFileWriter writer;
  const int rc = OpenLog(log_file, &writer);
  if (rc != 0) return rc;
  std::string line;
  if (!message.empty()) {
    line = std::string(1, mark) + " " + LogTimestamp() + " BNDR " + message;
  }
  // The whole line goes out in one write at Close, so that lines of other
  // programs appending to the same log never land inside it; a failed write
  // is reported by Close.
  (void)writer.Write(line + kLineEnd);
  return writer.Close();
}

// Control characters come into messages only with names chosen by others (a
// peer may name a bundle "a\nu 12:00:00 fake.mo0"): each is shown as \xNN,
// so that every event stays one line and no name can forge another.
std::string EscapeControls(const std::string& message) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string ConsoleLine(char mark, const std::string& message) {
  if (message.empty()) return kLineEnd;
  // "DD Mon HH:MM:SS": the time is the part from the eighth character.
  std::string time = LogTimestamp().substr(7, 8);
  return std::string(1, mark) + " " + time + " " + message + kLineEnd;
}

void WriteConsoleLine(char mark, const std::string& message, bool problem) {
  if (problem) {
    SayProblem(ConsoleLine(mark, message));
  } else {
    SayNote(ConsoleLine(mark, message));
  }
}

// A log that cannot be written is said once per run, on the console, the
// only place left; the events themselves still go there too.
bool g_log_failure_reported = false;

// The problems told in this run (FirstTelling).
std::set<std::string>& ToldProblems() {
  static std::set<std::string> told;
  return told;
}

void ReportLogFailure(const std::string& log_file, int rc) {
  if (g_log_failure_reported) return;
  g_log_failure_reported = true;
  CountTrouble();
  WriteConsoleLine(kMarkError,
                   EscapeControls("Unable to write log file \"" + log_file +
                                  "\": " + ErrorText(rc)),
                   true);
}

// The lines held back (HoldLogLines): each either a line or a slot.
struct HeldLine {
  std::string log_file;
  char mark = 0;
  std::string message;
  bool problem = false;
  bool file_only = false;  // LogDetail
  bool is_slot = false;
  std::vector<HeldLine> slot;
};

struct Hold {
  bool on = false;
  std::vector<HeldLine> lines;
  std::size_t filling = 0;  // a slot's index + 1, or 0
};

Hold& TheHold() {
  static Hold hold;
  return hold;
}

void WriteLineNow(const std::string& log_file, char mark,
                  const std::string& raw_message, bool problem,
                  bool file_only) {
  const std::string message = EscapeControls(raw_message);
  if (!log_file.empty()) {
    const int rc = WriteFileLine(log_file, mark, message);
    if (rc != 0) ReportLogFailure(log_file, rc);
  }
  if (!file_only) WriteConsoleLine(mark, message, problem);
}

void WriteLine(const std::string& log_file, char mark,
               const std::string& raw_message, bool problem,
               bool file_only = false) {
  Hold& hold = TheHold();
  if (!hold.on) {
    return WriteLineNow(log_file, mark, raw_message, problem, file_only);
  }
  HeldLine line;
  line.log_file = log_file;
  line.mark = mark;
  line.message = raw_message;
  line.problem = problem;
  line.file_only = file_only;
  std::vector<HeldLine>& into =
      hold.filling != 0 ? hold.lines[hold.filling - 1].slot : hold.lines;
  into.push_back(std::move(line));
}

void WriteHeld(const std::vector<HeldLine>& lines) {
  for (const HeldLine& line : lines) {
    if (line.is_slot) {
      WriteHeld(line.slot);
    } else {
      WriteLineNow(line.log_file, line.mark, line.message, line.problem,
                   line.file_only);
    }
  }
}

}  // namespace

void HoldLogLines() { TheHold().on = true; }

std::size_t ReserveLogSlot() {
  TheHold().on = true;
  HeldLine slot;
  slot.is_slot = true;
  TheHold().lines.push_back(std::move(slot));
  return TheHold().lines.size() - 1;
}

void FillLogSlot(std::size_t slot) { TheHold().filling = slot + 1; }

void EndLogSlot() { TheHold().filling = 0; }

void ReleaseLogLines() {
  Hold& hold = TheHold();
  std::vector<HeldLine> lines;
  lines.swap(hold.lines);
  hold = Hold();
  WriteHeld(lines);
}

bool LogLinesHeld() { return TheHold().on; }

void LogLine(const std::string& log_file, char mark,
             const std::string& message) {
  WriteLine(log_file, mark, message, mark == kMarkError);
}

void LogTrouble(const std::string& log_file, char mark,
                const std::string& message) {
  CountTrouble();
  WriteLine(log_file, mark, message, true);
}

void LogDetail(const std::string& log_file, char mark,
               const std::string& message) {
  // In its place among held lines, as every other line.
  if (!log_file.empty()) WriteLine(log_file, mark, message, false, true);
}

bool FirstTelling(const std::string& problem) {
  return ToldProblems().insert(problem).second;
}

void ForgetToldProblems() { ToldProblems().clear(); }

void ForgetLogFailureForTesting() { g_log_failure_reported = false; }

}  // namespace bundor
