// Directories of the BSO outbound in a letter case that mailers on a
// case-sensitive file system do not send from.
#ifndef BUNDOR_DRIVER_CHECK_OUTBOUND_CASE_H_
#define BUNDOR_DRIVER_CHECK_OUTBOUND_CASE_H_

#include <string>
#include <vector>

namespace bundor {

class Config;
class Outbounds;

// The zone and point directories of the BSO outbound that PACK would put
// mail into, because their names match the names it builds but for the
// letter case, while a mailer here never looks there: a zone directory
// other than the configured outbound name with a lower-case zone suffix
// (OUTBOUND.00A, or OUTBOUND for "outbound"), and a point directory with
// an upper-case letter (139C0001.PNT). Full paths. Empty where the build
// names BSO files in upper case: the file system then ignores the case.
std::vector<std::string> MiscasedOutboundDirectories(
    const Config& config, const Outbounds& outbounds);

}  // namespace bundor

#endif  // BUNDOR_DRIVER_CHECK_OUTBOUND_CASE_H_
