// The configuration reader with the POSIX build's paths: "/" separators,
// no drive letters, and a program file without an extension.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_reader.h"
#include "config/config_reader_testing.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::kReaderConfigName;
using testing::ReadFile;
using testing::WriteFile;

// Every test runs in a fresh directory that is also the current one.
class ConfigReaderPosixTest : public testing::ConfigReaderFixture {};

struct ErrorCase {
  const char* text;
  int line;
  const char* message;
};

// Reads a full configuration through Load, then checks every value it set, the directories it
// made, the outbounds built on its roots and the destinations that validation resolves. The
// assertions read @T@ as base_ and @CF@ as compress_.
TEST_F(ConfigReaderPosixTest, WorkedExample) {
  // The first line ends in CR LF written directly and the rest go through WithLineEnds, so one
  // text carries both kinds of line end.
  ConfigStatus status = Load(Expand(
      "; main configuration\r\n" + WithLineEnds("MAINADDRESS 2:5020/1\n") +
      WithLineEnds("LOGFILE @T@/LOG/PACKER.LOG\n") +
      WithLineEnds("COMPRESSFILE @CF@\n") +
      WithLineEnds("INCOMINGDIR @T@/IN\n") + WithLineEnds("PKTDIR pkt\n") +
      WithLineEnds("BSOROOT @T@\n") +
      WithLineEnds("DOMAIN fidonet 2,1,3,4,5,6 #outbound\n") +
      WithLineEnds("DEFAULTDOMAIN fidonet\n") +
      WithLineEnds("DEFAULTARCHIVER ZIP\n") +
      WithLineEnds("FLAVOUR crash 2:5020/2 5020/3\n") +
      WithLineEnds("NOPACK 7\n")));
  ASSERT_TRUE(status.ok()) << status.console;
  // The comment line counts as a line too: 1 comment plus 11 keyword lines gives 12.
  EXPECT_EQ(12, lines_read_);
  EXPECT_EQ("2:5020/1", FormatAddress(config_.MainAddress));
  // The main address names no point, so Point stays 0.
  EXPECT_EQ(0, config_.MainAddress.Point);
  EXPECT_EQ(base_ + "/LOG/PACKER.LOG", config_.LogFile.value_or(""));
  EXPECT_EQ(compress_, config_.CompressFile.value_or(""));
  // Working directories are made absolute against the current directory (base_) and end in "/".
  // With no UNPACKDIR line, UnpackDir takes the value of IncomingDir.
  EXPECT_EQ(base_ + "/IN/", config_.IncomingDir);
  EXPECT_EQ(base_ + "/IN/", config_.UnpackDir);
  EXPECT_EQ(base_ + "/pkt/", config_.PktDir);
  // The configured root keeps its trailing "/", while the outbound object built on it reports the
  // root without it.
  EXPECT_EQ(base_ + "/", config_.Root(OutboundMode::kBso).value_or(""));
  // BuildOutbounds builds an outbound only on a configured root, so only BSO has one here.
  Outbounds outbounds;
  testing::BuildOutbounds(config_, &outbounds);
  ASSERT_NE(nullptr, outbounds.Of(OutboundMode::kBso));
  EXPECT_EQ(base_, outbounds.Of(OutboundMode::kBso)->Root());
  EXPECT_EQ(nullptr, outbounds.Of(OutboundMode::kTbox));
  EXPECT_EQ(nullptr, outbounds.Of(OutboundMode::kLbso));
  EXPECT_EQ(nullptr, outbounds.Of(OutboundMode::kLbox));
  EXPECT_EQ(nullptr, outbounds.Of(OutboundMode::kTlbox));
  // No MODE line is given, so Mode stays BSO.
  EXPECT_EQ(OutboundMode::kBso, config_.Mode);

  // In "2,1,3,4,5,6 #outbound" the first zone listed, 2, becomes MainZone, and the word after "#"
  // becomes the outbound name.
  ASSERT_EQ(1u, config_.Domains.size());
  const Domain& fidonet = *config_.Domains[0];
  EXPECT_EQ("fidonet", fidonet.Name);
  EXPECT_EQ("outbound", fidonet.Outbound.value_or(""));
  EXPECT_EQ((std::vector<int32_t>{2, 1, 3, 4, 5, 6}), fidonet.Zones);
  EXPECT_EQ(2, fidonet.MainZone);
  EXPECT_FALSE(fidonet.NoMainZone);
  EXPECT_EQ(&fidonet, config_.DefaultDomain);
  ASSERT_NE(nullptr, config_.DefaultArchiver);
  EXPECT_EQ("ZIP", config_.DefaultArchiver->Name);
  // No ARCHIVER line is given, so both archivers come from the compress file; DEFAULTARCHIVER only
  // points at one of them by name.
  EXPECT_EQ(2u, config_.Archivers.size());

  // MainDomainAddress is filled when the load finishes, from the domain that lists the main
  // address's zone 2.
  EXPECT_EQ("fidonet", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("outbound", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(2, config_.MainDomainAddress.MainZone);

  // Load made the working directories on the disk.
  EXPECT_TRUE(Exists(base_ + "/IN"));
  EXPECT_TRUE(Exists(base_ + "/pkt"));

  // After validation the outbound of BSO, the configured Mode, is the current one.
  status = CheckAndResolveConfig(&config_);
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(outbounds.Of(OutboundMode::kBso), outbounds.Current());

  struct Expected {
    const char* address;
    Flavour flavour;
    bool pack_enabled;
  };
  // FLAVOUR gives "5020/3" the zone of the main address. "NOPACK 7", a bare node, takes net and
  // zone from 2:5020/1, giving 2:5020/7; NOPACK sets no flavour and turns packing off.
  const Expected expected[] = {{"2:5020/2", Flavour::kCrash, true},
                               {"2:5020/3", Flavour::kCrash, true},
                               {"2:5020/7", Flavour::kNotSet, false}};
  // Each address named on a FLAVOUR or NOPACK line makes one destination. No ARCHIVER line names
  // any of them, so none has an archiver.
  ASSERT_EQ(3u, config_.Destinations.size());
  size_t i = 0;
  // The rows follow the container's order, which is ascending by address: /2, /3, /7.
  for (const auto& entry : config_.Destinations) {
    const Destination& d = entry.second;
    SCOPED_TRACE(expected[i].address);
    EXPECT_EQ(expected[i].address, FormatAddress(d.Address));
    EXPECT_EQ(expected[i].flavour, d.Flavour);
    EXPECT_EQ(expected[i].pack_enabled, d.PackEnabled);
    EXPECT_EQ(&fidonet, d.Domain);
    EXPECT_EQ("fidonet", d.DomainAddress.DomainName);
    EXPECT_EQ(nullptr, d.Archiver);
    ++i;
  }
}

// Each text read alone gives exactly the console line
// "<ConfigFile>(<line>): <message>\r\n" and exit code 255.
TEST_F(ConfigReaderPosixTest, ErrorMessages) {
  // FLAVOUR and DEFAULTFLAVOUR share this message for an empty or unknown flavour word, and also
  // for a second word after DEFAULTFLAVOUR.
  const char kFlavourError[] =
      "IMMEDIATE, CRASH, DIRECT, NORMAL or HOLD expected";
  // Reading stops at the first error, so each text shows one message. The cases show several
  // rules: keywords match in any case and are shown upper-cased, and a repeated path line is
  // refused even with the same or an empty value. A domain or archiver must be defined on an
  // earlier line, and archiver names match only in their exact case. The end checks run in the
  // order main address, archivers, IncomingDir, PktDir.
  const ErrorCase cases[] = {
      {"MAINADDRESS 2:5020/1\nMAINADDRESS 2:5020/2", 2,
       "redefinition of MainAddress"},
      {"MAINADDRESS 2:5020/x", 1, "failed to parse MainAddress"},
      {"MAINADDRESS 2:5020/1 extra", 1, "failed to parse MainAddress"},
      {"LOGFILE", 1, "filename cannot be empty"},
      {"COMPRESSFILE   ", 1, "filename cannot be empty"},
      {"; x\nCOMPRESSFILE @T@/none.cfg", 2, "failed to open @T@/none.cfg"},
      {"INCOMINGDIR in\nincomingdir in", 2, "redifinition of path"},
      {"UNPACKDIR a\nUNPACKDIR b", 2, "redifinition of path"},
      {"PKTDIR a\nPKTDIR a", 2, "redifinition of path"},
      {"BSOROOT a\nBSOROOT", 2, "redifinition of path"},
      {"LBSOROOT a\nLBSOROOT b", 2, "redifinition of path"},
      {"LONGBOXES a\nLONGBOXES b", 2, "redifinition of path"},
      {"TBOXES a\nTBOXES b", 2, "redifinition of path"},
      {"TLBOXES a\nTLBOXES b", 2, "redifinition of path"},
      {"PARANOIDALBOX a\nPARANOIDALBOX b", 2, "redifinition of path"},
      {"MODE long", 1, "unknown outbound mode \"long\""},
      {"MODE", 1, "unknown outbound mode \"\""},
      {"MODE BSO TBOX", 1, "unknown outbound mode \"BSO TBOX\""},
      {"DOMAIN", 1, "domain name expected"},
      {"DOMAIN fido", 1, "one or more zones expected"},
      {"DOMAIN fido 2 MAIN", 1, "NOMAINZONE expected"},
      {"DOMAIN fido 2 #out main", 1, "NOMAINZONE expected"},
      {"DOMAIN fido 2,x,3", 1, "failed to parse zone number \"x\""},
      {"DOMAIN fido 1,2 #\nDEFAULTDOMAIN fido2", 2,
       "reference to undefined domain \"fido2\""},
      {"DEFAULTDOMAIN fidonet\nDOMAIN fidonet 2", 1,
       "reference to undefined domain \"fidonet\""},
      {"DEFAULTDOMAIN", 1, "reference to undefined domain \"\""},
      {"QUIET maybe", 1, "YES or NO expected"},
      {"QUIET", 1, "YES or NO expected"},
      {"4DCOMPATIBLE Y", 1, "YES or NO expected"},
      {"ADDMODE 1", 1, "YES or NO expected"},
      {"IGNOREBSY yes please", 1, "YES or NO expected"},
      {"CREATEUNIQUEIFLOCKED on", 1, "YES or NO expected"},
      {"CREATEUNIQUEIFEXHAUSTED off", 1, "YES or NO expected"},
      {"NOUNPACK", 1, "nounpack value cannot be empty"},
      {"ARCHIVER", 1, "archiver name expected"},
      {"ARCHIVER ZIP 2:250/1\nCOMPRESSFILE @CF@", 1,
       "unknown archiver \"ZIP\"; no archiver of that name was read; "
       "COMPRESSFILE must come before ARCHIVER lines"},
      {"COMPRESSFILE @CF@\nARCHIVER Zip 2:250/1", 2,
       "unknown archiver \"Zip\"; no archiver of that name was read; "
       "COMPRESSFILE must come before ARCHIVER lines"},
      {"COMPRESSFILE @CF@\nARCHIVER ZIP 2:250/1 x:y", 2,
       "unable to parse address \"x:y\""},
      {"DEFAULTARCHIVER", 1, "default archiver name expected"},
      {"COMPRESSFILE @CF@\nDEFAULTARCHIVER RAR ZIP", 2,
       "unknown archiver \"RAR\"; no archiver of that name was read; "
       "COMPRESSFILE must come before ARCHIVER lines"},
      {"FLAVOUR", 1, kFlavourError},
      {"FLAVOUR fast 2:5020/1", 1, kFlavourError},
      {"FLAVOUR crash 2:5020/1 abc", 1, "unable to parse address \"abc\""},
      {"DEFAULTFLAVOUR slow", 1, kFlavourError},
      {"DEFAULTFLAVOUR crash hold", 1, kFlavourError},
      {"NOPACK", 1, "one or more addresses expected"},
      {"NOPACK 2:5020/1 @fidonet", 1, "unable to parse address \"@fidonet\""},
      {"NAMEFORMAT Crc32", 1, "unknown nameformat \"Crc32\""},
      {"MAINADDRESS 2:5020\nNAMEFORMAT CRC", 1,
       "mainaddress is undefined; \"2:5020\" gives no address "
       "(zone:net/node)"},
      {"MAXARCHIVE 15", 1,
       "number GE 16 expected; MAXARCHIVE is 0 (no limit) or at least 16 "
       "kilobytes"},
      {"MAXARCHIVE -1", 1,
       "number GE 16 expected; MAXARCHIVE is 0 (no limit) or at least 16 "
       "kilobytes"},
      {"MAXARCHIVE 16K", 1, "failed to parse number \"16K\""},
      {"UNPACKWAIT -1", 1, "number GE 0 expected"},
      {"UNPACKWAIT 1h", 1, "failed to parse number \"1h\""},
      {"UNPACKLIMITS 1024", 1,
       "UNPACKLIMITS <packet> <bundle> [<reserve>] expected"},
      {"UNPACKLIMITS 1 2 3 4", 1,
       "UNPACKLIMITS <packet> <bundle> [<reserve>] expected"},
      {"UNPACKLIMITS 1024 0", 1, "number GE 1 expected"},
      {"BINKSENTBEHAVIOR erase", 1, "TRUNCATE or KILL expected"},
      {"TREATOUTASPKT maybe", 1, "YES or NO expected"},
      {"TREATOUTASPKT", 1, "YES or NO expected"},
      {"TREATOUTASPKT yes 1M", 1, "failed to parse number \"1M\""},
      {"FOO bar", 1, "unrecognized keyword \"FOO\""},
      {"\n\tpktdirx c:\\pkt", 2, "unrecognized keyword \"PKTDIRX\""},
      {"FOO\nMAINADDRESS x", 1, "unrecognized keyword \"FOO\""},
      // The checks at the end of the file.
      {"", 0, "mainaddress is undefined"},
      {"; only\n\n   ; comments\n", 3, "mainaddress is undefined"},
      {"MAINADDRESS 2:5020\n", 1,
       "mainaddress is undefined; \"2:5020\" gives no address "
       "(zone:net/node)"},
      {"MAINADDRESS 2:5020/1\n", 1, "at least one archived must be defined"},
      {"MAINADDRESS 2:5020/1\nCOMPRESSFILE @CF@\n", 2,
       "IncomingDir is undefined"},
      {"MAINADDRESS 2:5020/1\nCOMPRESSFILE @CF@\nINCOMINGDIR in\n;x", 4,
       "PktDir is undefined"},
  };
  // Each case gets a fresh Config whose ConfigFile is set, so the prefix of the message is known.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    Config config;
    config.ConfigFile = kReaderConfigName;
    ConfigStatus status = ReadConfigText(&config, Expand(c.text));
    EXPECT_EQ(255, status.exit_code);
    // The exact compare proves that the console holds that one line and nothing else.
    EXPECT_EQ(std::string(kReaderConfigName) + "(" + std::to_string(c.line) +
                  "): " + Expand(c.message) + kLineEnd,
              status.console);
  }
}

TEST_F(ConfigReaderPosixTest, CompressFileSyntaxErrorHasItsOwnLineAndCode) {
  const std::string bad = base_ + "/bad.cfg";
  WriteFile(bad, "; fine\nARCHIVER ZIP\nARCHIVER ARJ\nEND\n");
  ConfigStatus status =
      Read("MAINADDRESS 2:5020/1\n\nCOMPRESSFILE " + bad + "\n");
  EXPECT_EQ(253, status.exit_code);
  EXPECT_EQ(bad + WithLineEnds("(3): syntax error: ARCHIVER inside the block "
                               "of archiver ZIP: its END is missing\n"),
            status.console);
}

TEST_F(ConfigReaderPosixTest, UnsafeCompressCommandIsRefusedWithItsLine) {
  const std::string bad = base_ + "/bad.cfg";
  WriteFile(bad, "ARCHIVER ZIP\nIDENT 0,504B\nEXTRACT unzip \"$%a\"\nEND\n");
  ConfigStatus status =
      Read("MAINADDRESS 2:5020/1\n\nCOMPRESSFILE " + bad + "\n");
  EXPECT_EQ(253, status.exit_code);
  EXPECT_EQ(
      bad + "(3): archiver ZIP: EXTRACT command refused, file names " +
          WithLineEnds("cannot be quoted safely (a macro right after a $)\n"),
      status.console);
}

TEST_F(ConfigReaderPosixTest, DefaultFileNameIsTheProgramPathWithCtl) {
  config_.ConfigFile.clear();
  ConfigStatus status = ReadConfigFile(&config_);
  // The test program has no extension of its own, so ".ctl" is added.
  EXPECT_EQ(ProgramPath() + ".ctl", config_.ConfigFile);
  EXPECT_EQ(ProgramPath() + ".ctl", DefaultConfigFileName());
  EXPECT_EQ(
      ProgramPath() +
          WithLineEnds(".ctl(0): failed to open: No such file or directory\n"),
      status.console);
}

// Minimal() holds only the required lines, so every other setting keeps its default.
TEST_F(ConfigReaderPosixTest, MinimalConfigurationGetsItsDefaults) {
  ConfigStatus status = Load(Minimal());
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(base_ + "/in/", config_.UnpackDir);
  EXPECT_FALSE(config_.LogFile.has_value());
  EXPECT_EQ(nullptr, config_.DefaultDomain);
  Outbounds outbounds;
  testing::BuildOutbounds(config_, &outbounds);
  EXPECT_EQ(nullptr, outbounds.Of(OutboundMode::kBso));
  // Without any DOMAIN line, MainDomainAddress still gets the name fidonet, the outbound outbound
  // and zone 2.
  EXPECT_EQ("fidonet", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("outbound", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(2, config_.MainDomainAddress.MainZone);
  // Defaults: IMMEDIATE flavour, BSO mode, CRC names, KILL for BINKSENTBEHAVIOR and no MAXARCHIVE
  // limit.
  EXPECT_EQ(Flavour::kImmediate, config_.DefaultFlavour);
  EXPECT_EQ(OutboundMode::kBso, config_.Mode);
  EXPECT_EQ(NameFormat::kCrc, config_.NameFormat);
  EXPECT_EQ(SentBehavior::kKill, config_.BinkSentBehavior);
  EXPECT_EQ(0, config_.MaxArchive);
  EXPECT_EQ(nullptr, config_.DefaultArchiver);
  // No root is configured, so no outbound is built and none is current.
  EXPECT_EQ(nullptr, outbounds.Current());
  EXPECT_TRUE(Exists(base_ + "/in"));
  EXPECT_TRUE(Exists(base_ + "/pkt"));

  // Mode BSO without a BSO root cannot be used.
  status = CheckAndResolveConfig(&config_);
  // Validation errors carry no file name or line; they are two lines, naming the mode and the
  // keyword of its missing root.
  EXPECT_EQ(255, status.exit_code);
  EXPECT_EQ(WithLineEnds(
                "BSO was not correctly defined.\nno BSOROOT line names its ") +
                WithLineEnds("outbound\n"),
            status.console);
}

// Relative working paths and outbound roots several levels deep are made together with every
// missing parent directory.
TEST_F(ConfigReaderPosixTest, WorkingDirectoriesAreCreatedWithTheirParents) {
  ConfigStatus status =
      Load(Expand("MAINADDRESS 2:5020/1\nCOMPRESSFILE @CF@\n"
                  "INCOMINGDIR a/b/in\nUNPACKDIR c/d/unpack\nPKTDIR e/f/pkt\n"
                  "LBSOROOT g/lbso\nTLBOXES h/tlboxes\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  // The outbound roots are made as the run builds its outbounds on them.
  Outbounds outbounds;
  testing::BuildOutbounds(config_, &outbounds);
  // An explicit UNPACKDIR replaces the copy of IncomingDir.
  EXPECT_EQ(base_ + "/c/d/unpack/", config_.UnpackDir);
  for (const char* path :
       {"a/b/in", "c/d/unpack", "e/f/pkt", "g/lbso", "h/tlboxes"}) {
    EXPECT_TRUE(Exists(base_ + "/" + path)) << path;
  }
}

// Keywords and their words match in any case. For single-valued options the last line wins, as
// MODE, NAMEFORMAT, DEFAULTFLAVOUR and DEFAULTARCHIVER show, while NOUNPACK lines add up.
TEST_F(ConfigReaderPosixTest, OptionKeywordsAndLastLineWins) {
  ConfigStatus status = Read(
      Minimal("Mode lbox\nMODE tbox\nQUIET yes\nNAMEFORMAT squish\n"
              "NAMEFORMAT Time\n4DCOMPATIBLE No\nADDMODE YES\nIGNOREBSY yes\n"
              "BINKSENTBEHAVIOR truncate\nCREATEUNIQUEIFLOCKED YES\n"
              "CREATEUNIQUEIFEXHAUSTED yes\nDEFAULTFLAVOUR crash\n"
              "DEFAULTFLAVOUR Hold\nPARANOIDALBOX para\nNOUNPACK *.su?\n"
              "NOUNPACK a b\nDEFAULTARCHIVER ZIP\nDEFAULTARCHIVER ARJ extra\n"
              "ARCHIVER ZIP\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(OutboundMode::kTbox, config_.Mode);
  EXPECT_TRUE(config_.Quiet);
  EXPECT_EQ(NameFormat::kTime, config_.NameFormat);
  EXPECT_FALSE(config_.FourDCompatible);
  EXPECT_TRUE(config_.AddMode);
  EXPECT_TRUE(config_.IgnoreBsy);
  EXPECT_EQ(SentBehavior::kTruncate, config_.BinkSentBehavior);
  EXPECT_TRUE(config_.CreateUniqueIfLocked);
  EXPECT_TRUE(config_.CreateUniqueIfExhausted);
  EXPECT_EQ(Flavour::kHold, config_.DefaultFlavour);
  EXPECT_EQ(base_ + "/para/", config_.ParanoidalBox.value_or(""));
  // Each NOUNPACK value is upper-cased and kept whole, inner space included, so "a b" is one mask.
  EXPECT_EQ((std::vector<std::string>{"*.SU?", "A B"}), config_.NoUnpackMasks);
  ASSERT_NE(nullptr, config_.DefaultArchiver);
  // The word after ARJ is ignored.
  EXPECT_EQ("ARJ", config_.DefaultArchiver->Name);
  // An ARCHIVER line with no addresses makes no destination.
  EXPECT_TRUE(config_.Destinations.empty());
  // The upper-cased mask *.SU? matches a lower-case name, with the ? taking the 0.
  EXPECT_TRUE(config_.IsNoUnpack("abc.su0"));
}

// Leading blanks and tabs, tabs between words and trailing blanks are dropped. A ";" starts a
// comment only as the first character that is not blank; anywhere else it is part of the value.
TEST_F(ConfigReaderPosixTest, LineSyntax) {
  ConfigStatus status =
      Read(Expand("\t MAINADDRESS\t\t2:5020/1   \n"
                  "compressfile @CF@\n"
                  "IncomingDir IN\n"
                  "PKTDIR pkt ; outgoing\n"
                  ";PKTDIR commented\n"
                  "NOUNPACK  *.x ; no comment  \n"
                  "LOGFILE log;name\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ("2:5020/1", FormatAddress(config_.MainAddress));
  EXPECT_EQ(base_ + "/IN/", config_.IncomingDir);
  // The path keeps " ; outgoing" and gets its "/" after it.
  EXPECT_EQ(base_ + "/pkt ; outgoing/", config_.PktDir);
  EXPECT_EQ(std::vector<std::string>{"*.X ; NO COMMENT"},
            config_.NoUnpackMasks);
  // A file path gets no trailing "/", unlike the directories.
  EXPECT_EQ(base_ + "/log;name", config_.LogFile.value_or(""));
  // The commented ";PKTDIR" line counts among the 7 lines although it sets nothing.
  EXPECT_EQ(7, lines_read_);
}

// A lone CR ends a line like LF does, and CR LF counts as one end. Ctrl-Z ends the text, so the
// FOO line is never read.
TEST_F(ConfigReaderPosixTest, TextLineEnds) {
  ConfigStatus status = Read(
      Expand("MAINADDRESS 2:5020/1\rCOMPRESSFILE @CF@\r\n\nINCOMINGDIR in\n"
             "PKTDIR pkt\x1A\n"
             "FOO this is after the end of the file\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  // MAINADDRESS, COMPRESSFILE, the blank line after CR LF, INCOMINGDIR and PKTDIR make 5 lines.
  EXPECT_EQ(5, lines_read_);
  // The Ctrl-Z is not part of the path.
  EXPECT_EQ(base_ + "/pkt/", config_.PktDir);
}

// A LogFile already set before reading is kept. The LOGFILE lines are skipped, and even an empty
// LOGFILE, which a fresh configuration refuses, gives no error.
TEST_F(ConfigReaderPosixTest, LogFileSetEarlierWins) {
  config_.LogFile = "/var/log/other.log";
  ConfigStatus status = Read(Minimal("LOGFILE\nLOGFILE mine.log\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ("/var/log/other.log", config_.LogFile.value_or(""));

  // In a fresh configuration the first LOGFILE line sets the value; later ones are skipped without
  // a redefinition error.
  Config twice;
  status = ReadConfigText(&twice, Minimal("LOGFILE a.log\nLOGFILE b.log\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(base_ + "/a.log", twice.LogFile.value_or(""));
}

// The example file shipped with the program reads without an error, also
// with every optional setting it shows switched on.
TEST_F(ConfigReaderPosixTest, ShippedExampleConfiguration) {
  const std::string shipped =
      ReadFile(std::string(BUNDOR_SOURCE_DIR) + "/etc/bundor.ctl");
  ASSERT_FALSE(shipped.empty());
  const std::string shipped_compress =
      std::string(BUNDOR_SOURCE_DIR) + "/etc/compress.cfg";
  ASSERT_TRUE(Exists(shipped_compress));
  // The compress file is set before reading, so the file named on the example's own COMPRESSFILE
  // line is not the one loaded.
  config_.CompressFile = shipped_compress;
  ConfigStatus status = Read(shipped);
  ASSERT_TRUE(status.ok()) << status.console;
  // An absolute root is kept as written and ends in "/".
  EXPECT_EQ(std::string("/var/spool/ftn/"),
            config_.Root(OutboundMode::kBso).value_or(""));
  ASSERT_NE(nullptr, config_.DefaultArchiver);

  // ";KEYWORD value" lines are optional settings; remove their ";".
  std::string all;
  std::vector<std::string> keywords_seen;
  size_t start = 0;
  while (start < shipped.size()) {
    size_t end = shipped.find('\n', start);
    if (end == std::string::npos) end = shipped.size();
    std::string line = shipped.substr(start, end - start);
    // A line ";KEYWORD" loses its ";". A comment starting with "; " keeps it, and a line of one
    // character is left alone.
    if (line.size() > 1 && line[0] == ';' && line[1] != ' ') line.erase(0, 1);
    all += line + "\n";
    // Once start passes the last character the loop ends, so a file without a final newline still
    // has its last line copied.
    start = end + 1;
  }
  Config everything;
  everything.CompressFile = shipped_compress;
  everything.ConfigFile = "bundor.ctl";
  status = ReadConfigText(&everything, all);
  ASSERT_TRUE(status.ok()) << status.console;
  // The lines that were uncommented add destinations, an LBSO root and a PARANOIDALBOX.
  EXPECT_FALSE(everything.Destinations.empty());
  EXPECT_TRUE(everything.Root(OutboundMode::kLbso).has_value());
  EXPECT_TRUE(everything.ParanoidalBox.has_value());

  // Every keyword appears in the file.
  for (const char* keyword : {"MAINADDRESS",
                              "LOGFILE",
                              "COMPRESSFILE",
                              "INCOMINGDIR",
                              "UNPACKDIR",
                              "PKTDIR",
                              "MODE",
                              "DOMAIN",
                              "DEFAULTDOMAIN",
                              "BSOROOT",
                              "LBSOROOT",
                              "LONGBOXES",
                              "TBOXES",
                              "TLBOXES",
                              "QUIET",
                              "NOUNPACK",
                              "ARCHIVER",
                              "DEFAULTARCHIVER",
                              "FLAVOUR",
                              "DEFAULTFLAVOUR",
                              "NOPACK",
                              "NAMEFORMAT",
                              "4DCOMPATIBLE",
                              "MAXARCHIVE",
                              "ADDMODE",
                              "PARANOIDALBOX",
                              "IGNOREBSY",
                              "BINKSENTBEHAVIOR",
                              "CREATEUNIQUEIFLOCKED",
                              "CREATEUNIQUEIFEXHAUSTED",
                              "TREATOUTASPKT"}) {
    // A keyword counts only at the start of a line after the first, followed by a space, so a word
    // inside a value or a comment does not count.
    EXPECT_NE(std::string::npos, all.find(std::string("\n") + keyword + " "))
        << keyword;
  }
}

}  // namespace
}  // namespace bundor
