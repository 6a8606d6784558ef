#include "unpack/unpack.h"

#include "config/config.h"
#include "support/log.h"

namespace bundor {

void Unpack(Config* config) {
  LogLine(config->LogFile.value_or(""), kMarkUnpack, "Nothing to unpack.");
}

}  // namespace bundor
