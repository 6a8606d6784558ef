// The events of a log file as the tests compare them.
#ifndef BUNDOR_TESTING_LOG_EVENTS_H_
#define BUNDOR_TESTING_LOG_EVENTS_H_

#include <regex>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace testing {

// "<mark> <message>" of each line of the log file ("<mark> DD Mon HH:MM:SS
// BNDR <message>"), without the date and time and with the summary's
// seconds as "N"; "malformed: <line>" for a line of another form.
inline std::vector<std::string> LogEvents(const std::string& logged) {
  const std::string text = WithSummarySecondsHidden(logged);
  static const std::regex kLine(
      "(.) [0-9]{2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} BNDR (.*)");
  const std::string end_of_line = kLineEnd;
  std::vector<std::string> events;
  std::size_t start = 0;
  for (std::size_t end;
       (end = text.find(end_of_line, start)) != std::string::npos;
       start = end + end_of_line.size()) {
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    events.push_back(std::regex_match(line, m, kLine)
                         ? m[1].str() + " " + m[2].str()
                         : "malformed: " + line);
  }
  return events;
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTING_LOG_EVENTS_H_
