// The STATUS command: shows the queue (packets waiting in PktDir, bundles
// and flow entries per flavour in the outbound, busy flags with their
// owners, and the inbound) without changing anything.
#ifndef BUNDOR_DRIVER_STATUS_H_
#define BUNDOR_DRIVER_STATUS_H_

#include <string>

#include "driver/status_queue.h"

namespace bundor {

class Config;
class Outbounds;

// A table for people, or one JSON object for monitoring scripts (-J).
enum class StatusForm { kTable, kJson };

// The queue as tables, each line ending in "\n".
std::string StatusTable(const QueueStatus& status);

// The queue as one JSON object on one line, ending in "\n". Texts are
// escaped as JSON asks; a byte that is no part of UTF-8 text is written as
// the character of that code (Latin-1), so the object is always valid.
std::string StatusJson(const QueueStatus& status);

// The text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// Prints the queue in the form asked; gives the exit status, 0.
int RunStatus(const Config& config, const Outbounds& outbounds,
              StatusForm form);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_STATUS_H_
