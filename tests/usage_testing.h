// The banner and usage text as the program must print them, byte for byte
// once each "\n" is the build's line end (WithLineEnds), written out here
// apart from the program's own constants so that a change to those shows in
// the end-to-end tests of every build.
#ifndef BUNDOR_TESTS_USAGE_TESTING_H_
#define BUNDOR_TESTS_USAGE_TESTING_H_

namespace bundor {
namespace testing {

inline constexpr char kExpectedBannerAndUsage[] =
    "Bundor v2.0rc1\n\n"
    "syntax: bundor [switch1 [switch2 ...]] command1 [command2 ...]\n"
    "\n"
    "switches:\n"
    " -Cfname          use another configuration file \"fname\"\n"
    " -Lfname          use another log file \"fname\"\n"
    " -Sfname          use another compress file \"fname\"\n"
    " -Idir            redefine IncomingDir\n"
    " -Udir            redefine UnpackDir\n"
    " -Pdir\\           redefine PktDir\n"
    " -Mmode           set another outbound mode "
    "(BSO/LBSO/LBOX/TBOX/TLBOX)\n"
    " -NP              ignore keyword \"NoPack\"\n"
    " -NU              ignore keyword \"NoUnpack\"\n"
    " -J               STATUS as one JSON object\n"
    "\n"
    "commands:\n"
    " UNPACK           unpack bundles from IncomingDir to UnpackDir\n"
    " PACK             pack bundles from PktDir\n"
    " CHECK            test the configuration, its directories and "
    "archivers\n"
    " STATUS           show the queue: packets, bundles, busy flags, "
    "inbound\n"
    "\n";

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_USAGE_TESTING_H_
