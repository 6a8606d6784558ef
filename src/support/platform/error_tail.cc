/*
 * Keeps only the last kKeptBytes bytes a program wrote and turns them into at most kMaxLines
 * readable lines. Add appends and then drops bytes from the front. Lines walks backward from the
 * end, splitting at each LF and passing every piece through Shown.
 */
#include "support/platform/error_tail.h"

namespace bundor {

void ErrorTail::Add(const char* bytes, std::size_t count) {
  text_.append(bytes, count);
  // Trimming the front can cut the oldest line in half; that partial line still shows if fewer
  // than kMaxLines lines follow it.
  if (text_.size() > kKeptBytes) text_.erase(0, text_.size() - kKeptBytes);
}

namespace {

// One line as the log shows it: without the CR of a CR LF end, cut.
std::string Shown(const std::string& line) {
  std::string shown = line;
  while (!shown.empty() && (shown.back() == '\r' || shown.back() == ' ')) {
    shown.pop_back();
  }
  if (shown.size() > ErrorTail::kMaxLineLength) {
    shown.resize(ErrorTail::kMaxLineLength);
    shown += "...";
  }
  return shown;
}

}  // namespace

std::vector<std::string> ErrorTail::Lines() const {
  std::vector<std::string> lines;
  std::size_t end = text_.size();
  while (end > 0 && lines.size() < kMaxLines) {
    const std::size_t newline = text_.rfind('\n', end - 1);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = Shown(text_.substr(start, end - start));
    // A line that is empty after Shown, such as a blank line or a bare CR, is skipped and does not
    // count toward kMaxLines.
    if (!line.empty()) lines.insert(lines.begin(), line);
    if (newline == std::string::npos) break;
    end = newline;
  }
  return lines;
}

}  // namespace bundor
