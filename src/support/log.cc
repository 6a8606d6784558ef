#include "support/log.h"

#include "support/clock.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

// Opens the log for appending. A missing log is created first, and never by
// truncating: another program that creates the same log in that moment
// keeps its line.
bool OpenLog(const std::string& log_file, TextFileWriter* writer) {
  if (writer->OpenAppend(log_file) == 0) return true;
  (void)CreateFileExclusive(log_file);
  return writer->OpenAppend(log_file) == 0;
}

void WriteFileLine(const std::string& log_file, char mark,
                   const std::string& message) {
  TextFileWriter writer;
  if (!OpenLog(log_file, &writer)) return;
  std::string line;
  if (!message.empty()) {
    line = std::string(1, mark) + " " + LogTimestamp() + " BNDR " + message;
  }
  // The whole line goes out in one write at Close, so that lines of other
  // programs appending to the same log never land inside it.
  (void)writer.Write(line + "\r\n");
  (void)writer.Close();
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

}  // namespace

void LogLine(const std::string& log_file, char mark,
             const std::string& raw_message) {
  const std::string message = EscapeControls(raw_message);
  if (!log_file.empty()) WriteFileLine(log_file, mark, message);
  if (message.empty()) {
    ConsoleWrite("\r\n");
    return;
  }
  // "DD Mon HH:MM:SS": the time is the part from the eighth character.
  std::string time = LogTimestamp().substr(7, 8);
  ConsoleWrite(std::string(1, mark) + " " + time + " " + message + "\r\n");
}

}  // namespace bundor
