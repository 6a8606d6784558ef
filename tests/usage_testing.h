// The banner and usage text as the program must print them, byte for byte,
// written out here apart from the program's own constants so that a change
// to those shows in the end-to-end tests of every build.
#ifndef BUNDOR_TESTS_USAGE_TESTING_H_
#define BUNDOR_TESTS_USAGE_TESTING_H_

namespace bundor {
namespace testing {

inline constexpr char kExpectedBannerAndUsage[] =
    "Bundor v2.0rc1\r\n\r\n"
    "syntax: bundor [switch1 [switch2 ...]] command1 [command2 ...]\r\n"
    "\r\n"
    "switches:\r\n"
    " -Cfname          use another configuration file \"fname\"\r\n"
    " -Lfname          use another log file \"fname\"\r\n"
    " -Sfname          use another compress file \"fname\"\r\n"
    " -Idir            redefine IncomingDir\r\n"
    " -Udir            redefine UnpackDir\r\n"
    " -Pdir\\           redefine PktDir\r\n"
    " -Mmode           set another outbound mode "
    "(BSO/LBSO/LBOX/TBOX/TLBOX)\r\n"
    " -NP              ignore keyword \"NoPack\"\r\n"
    " -NU              ignore keyword \"NoUnpack\"\r\n"
    " -J               STATUS as one JSON object\r\n"
    "\r\n"
    "commands:\r\n"
    " UNPACK           unpack bundles from IncomingDir to UnpackDir\r\n"
    " PACK             pack bundles from PktDir\r\n"
    " CHECK            test the configuration, its directories and "
    "archivers\r\n"
    " STATUS           show the queue: packets, bundles, busy flags, "
    "inbound\r\n"
    "\r\n";

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_USAGE_TESTING_H_
