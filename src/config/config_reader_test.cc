#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

constexpr char kCompressText[] =
    "; two archivers\n"
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j %a %f\n"
    "  EXTRACT unzip -o %a %f\n"
    "END\n"
    "ARCHIVER ARJ\n"
    "  IDENT 0,60EA\n"
    "  ADD arj a %a %f\n"
    "END\n";

// The name configuration errors are reported under in the tables.
constexpr char kConfigName[] = "/etc/bundor/bundor.ctl";

std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

FtnAddress Addr(int zone, int net, int node, int point = 0) {
  FtnAddress address;
  address.Zone = static_cast<int16_t>(zone);
  address.Net = static_cast<int16_t>(net);
  address.Node = static_cast<int16_t>(node);
  address.Point = static_cast<int16_t>(point);
  return address;
}

// Every test runs in a fresh directory that is also the current one, with
// a compress file at @CF@; @T@ in texts stands for that directory.
class ConfigReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, GetCurrentDir(&saved_directory_));
    ASSERT_EQ(0, SetCurrentDir(dir_.path()));
    base_ = FullPath("");
    compress_ = base_ + "/compress.cfg";
    WriteFile(compress_, kCompressText);
    config_.ConfigFile = kConfigName;
  }
  void TearDown() override { (void)SetCurrentDir(saved_directory_); }

  std::string Expand(const std::string& text) const {
    return ReplaceAll(ReplaceAll(text, "@CF@", compress_), "@T@", base_);
  }
  // A configuration that passes the end checks, followed by `more`.
  std::string Minimal(const std::string& more = "") const {
    return Expand(
               "MAINADDRESS 2:5020/1\n"
               "COMPRESSFILE @CF@\n"
               "INCOMINGDIR @T@/in\n"
               "PKTDIR @T@/pkt\n") +
           Expand(more);
  }
  ConfigStatus Read(const std::string& text) {
    return ReadConfigText(&config_, text);
  }
  // Writes the text as the configuration file and reads it as LoadConfig
  // does.
  ConfigStatus Load(const std::string& text) {
    config_.ConfigFile = base_ + "/bundor.ctl";
    WriteFile(config_.ConfigFile, text);
    return ReadConfigFile(&config_);
  }

  ScopedTempDir dir_;
  std::string saved_directory_;
  std::string base_;
  std::string compress_;
  Config config_;
};

TEST_F(ConfigReaderTest, WorkedExample) {
  ConfigStatus status =
      Load(Expand("; main configuration\r\n"
                  "MAINADDRESS 2:5020/1\r\n"
                  "LOGFILE @T@/LOG/PACKER.LOG\r\n"
                  "COMPRESSFILE @CF@\r\n"
                  "INCOMINGDIR @T@/IN\r\n"
                  "PKTDIR pkt\r\n"
                  "BSOROOT @T@\r\n"
                  "DOMAIN fidonet 2,1,3,4,5,6 #outbound\r\n"
                  "DEFAULTDOMAIN fidonet\r\n"
                  "DEFAULTARCHIVER ZIP\r\n"
                  "FLAVOUR crash 2:5020/2 5020/3\r\n"
                  "NOPACK 7\r\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(12, config_.LineNumber);
  EXPECT_EQ("2:5020/1", FormatAddress(config_.MainAddress));
  EXPECT_EQ(0, config_.MainAddress.Point);
  EXPECT_EQ(base_ + "/LOG/PACKER.LOG", config_.LogFile.value_or(""));
  EXPECT_EQ(compress_, config_.CompressFile.value_or(""));
  EXPECT_EQ(base_ + "/IN/", config_.IncomingDir);
  EXPECT_EQ(base_ + "/IN/", config_.UnpackDir);
  EXPECT_EQ(base_ + "/pkt/", config_.PktDir);
  EXPECT_EQ(base_ + "/", config_.BsoRoot.value_or(""));
  ASSERT_NE(nullptr, config_.BsoOutbound);
  EXPECT_EQ(base_, config_.BsoOutbound->Root());
  EXPECT_EQ(nullptr, config_.TboxOutbound);
  EXPECT_EQ(nullptr, config_.LbsoOutbound);
  EXPECT_EQ(nullptr, config_.LboxOutbound);
  EXPECT_EQ(nullptr, config_.TlboxOutbound);
  EXPECT_EQ(OutboundMode::kBso, config_.Mode);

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
  EXPECT_EQ(2u, config_.Archivers.size());

  EXPECT_EQ("fidonet", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("outbound", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(2, config_.MainDomainAddress.MainZone);

  EXPECT_TRUE(Exists(base_ + "/IN"));
  EXPECT_TRUE(Exists(base_ + "/pkt"));

  status = CheckAndResolveConfig(&config_);
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(config_.BsoOutbound.get(), config_.CurrentOutbound);

  struct Expected {
    const char* address;
    Flavour flavour;
    bool pack_enabled;
  };
  const Expected expected[] = {{"2:5020/2", Flavour::kCrash, true},
                               {"2:5020/3", Flavour::kCrash, true},
                               {"2:5020/7", Flavour::kNotSet, false}};
  ASSERT_EQ(3u, config_.Destinations.size());
  size_t i = 0;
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

struct ErrorCase {
  const char* text;
  int line;
  const char* message;
};

// Each text read alone gives exactly the console line
// "<ConfigFile>(<line>): <message>\r\n" and exit code 255.
TEST_F(ConfigReaderTest, ErrorMessages) {
  const char kFlavourError[] =
      "IMMEDIATE, CRASH, DIRECT, NORMAL or HOLD expected";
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
       "unknown archiver \"ZIP\""},
      {"COMPRESSFILE @CF@\nARCHIVER Zip 2:250/1", 2,
       "unknown archiver \"Zip\""},
      {"COMPRESSFILE @CF@\nARCHIVER ZIP 2:250/1 x:y", 2,
       "unable to parse address \"x:y\""},
      {"DEFAULTARCHIVER", 1, "default archiver name expected"},
      {"COMPRESSFILE @CF@\nDEFAULTARCHIVER RAR ZIP", 2,
       "unknown archiver \"RAR\""},
      {"FLAVOUR", 1, kFlavourError},
      {"FLAVOUR fast 2:5020/1", 1, kFlavourError},
      {"FLAVOUR crash 2:5020/1 abc", 1, "unable to parse address \"abc\""},
      {"DEFAULTFLAVOUR slow", 1, kFlavourError},
      {"DEFAULTFLAVOUR crash hold", 1, kFlavourError},
      {"NOPACK", 1, "one or more addresses expected"},
      {"NOPACK 2:5020/1 @fidonet", 1, "unable to parse address \"@fidonet\""},
      {"NAMEFORMAT Crc32", 1, "unknown nameformat \"Crc32\""},
      {"MAXARCHIVE 15", 1, "number GE 16 expected"},
      {"MAXARCHIVE -1", 1, "number GE 16 expected"},
      {"MAXARCHIVE 16K", 1, "failed to parse number \"16K\""},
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
      {"MAINADDRESS 2:5020\n", 1, "mainaddress is undefined"},
      {"MAINADDRESS 2:5020/1\n", 1, "at least one archived must be defined"},
      {"MAINADDRESS 2:5020/1\nCOMPRESSFILE @CF@\n", 2,
       "IncomingDir is undefined"},
      {"MAINADDRESS 2:5020/1\nCOMPRESSFILE @CF@\nINCOMINGDIR in\n;x", 4,
       "PktDir is undefined"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    Config config;
    config.ConfigFile = kConfigName;
    ConfigStatus status = ReadConfigText(&config, Expand(c.text));
    EXPECT_EQ(255, status.exit_code);
    EXPECT_EQ(std::string(kConfigName) + "(" + std::to_string(c.line) +
                  "): " + Expand(c.message) + "\r\n",
              status.console);
  }
}

TEST_F(ConfigReaderTest, CompressFileSyntaxErrorHasItsOwnLineAndCode) {
  const std::string bad = base_ + "/bad.cfg";
  WriteFile(bad, "; fine\nARCHIVER ZIP\nARCHIVER ARJ\nEND\n");
  ConfigStatus status =
      Read("MAINADDRESS 2:5020/1\n\nCOMPRESSFILE " + bad + "\n");
  EXPECT_EQ(253, status.exit_code);
  EXPECT_EQ(bad + "(3): syntax error\r\n", status.console);
}

TEST_F(ConfigReaderTest, ConfigFileThatCannotBeOpened) {
  config_.ConfigFile = base_ + "/none.ctl";
  ConfigStatus status = ReadConfigFile(&config_);
  EXPECT_EQ(255, status.exit_code);
  EXPECT_EQ(base_ + "/none.ctl(0): failed to open\r\n", status.console);
}

TEST_F(ConfigReaderTest, DefaultFileNameIsTheProgramPathWithCtl) {
  config_.ConfigFile.clear();
  ConfigStatus status = ReadConfigFile(&config_);
  // The test program has no extension of its own, so ".ctl" is added.
  EXPECT_EQ(ProgramPath() + ".ctl", config_.ConfigFile);
  EXPECT_EQ(ProgramPath() + ".ctl", DefaultConfigFileName());
  EXPECT_EQ(ProgramPath() + ".ctl(0): failed to open\r\n", status.console);
}

TEST_F(ConfigReaderTest, MinimalConfigurationGetsItsDefaults) {
  ConfigStatus status = Load(Minimal());
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(base_ + "/in/", config_.UnpackDir);
  EXPECT_FALSE(config_.LogFile.has_value());
  EXPECT_EQ(nullptr, config_.DefaultDomain);
  EXPECT_EQ(nullptr, config_.BsoOutbound);
  EXPECT_EQ("fidonet", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("outbound", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(2, config_.MainDomainAddress.MainZone);
  EXPECT_EQ(Flavour::kImmediate, config_.DefaultFlavour);
  EXPECT_TRUE(Exists(base_ + "/in"));
  EXPECT_TRUE(Exists(base_ + "/pkt"));

  // Mode BSO without a BSO root cannot be used.
  status = CheckAndResolveConfig(&config_);
  EXPECT_EQ(255, status.exit_code);
  EXPECT_EQ("BSO was not correctly defined.\r\n", status.console);
}

TEST_F(ConfigReaderTest, WorkingDirectoriesAreCreatedWithTheirParents) {
  ConfigStatus status =
      Load(Expand("MAINADDRESS 2:5020/1\nCOMPRESSFILE @CF@\n"
                  "INCOMINGDIR a/b/in\nUNPACKDIR c/d/unpack\nPKTDIR e/f/pkt\n"
                  "LBSOROOT g/lbso\nTLBOXES h/tlboxes\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(base_ + "/c/d/unpack/", config_.UnpackDir);
  for (const char* path :
       {"a/b/in", "c/d/unpack", "e/f/pkt", "g/lbso", "h/tlboxes"}) {
    EXPECT_TRUE(Exists(base_ + "/" + path)) << path;
  }
}

// Every mode selects its own outbound, and a mode whose root is missing is
// refused without a file name and line.
TEST_F(ConfigReaderTest, ValidateSelectsTheOutboundOfTheMode) {
  const struct {
    const char* mode;
    const char* root_line;
    std::unique_ptr<OutboundArea> Config::*outbound;
  } cases[] = {
      {"BSO", "BSOROOT out/bso", &Config::BsoOutbound},
      {"LBSO", "LBSOROOT out/lbso", &Config::LbsoOutbound},
      {"LBOX", "LONGBOXES out/lbox", &Config::LboxOutbound},
      {"TBOX", "TBOXES out/tbox", &Config::TboxOutbound},
      {"TLBOX", "TLBOXES out/tlbox", &Config::TlboxOutbound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Config with_root;
    with_root.ConfigFile = kConfigName;
    ConfigStatus status = ReadConfigText(
        &with_root,
        Minimal(std::string("MODE ") + c.mode + "\n" + c.root_line + "\n"));
    ASSERT_TRUE(status.ok()) << status.console;
    FinishLoading(&with_root);
    status = CheckAndResolveConfig(&with_root);
    ASSERT_TRUE(status.ok()) << status.console;
    ASSERT_NE(nullptr, (with_root.*c.outbound).get());
    EXPECT_EQ(with_root.CurrentOutbound, (with_root.*c.outbound).get());

    // Every other root, but not this one.
    Config without_root;
    std::string others;
    for (const auto& other : cases) {
      if (&other != &c) others += std::string(other.root_line) + "\n";
    }
    status = ReadConfigText(
        &without_root, Minimal(std::string("mode ") + c.mode + "\n" + others));
    ASSERT_TRUE(status.ok()) << status.console;
    FinishLoading(&without_root);
    status = CheckAndResolveConfig(&without_root);
    EXPECT_EQ(255, status.exit_code);
    EXPECT_EQ(std::string(c.mode) + " was not correctly defined.\r\n",
              status.console);
  }
}

TEST_F(ConfigReaderTest, DomainForms) {
  const struct {
    const char* line;
    std::vector<int32_t> zones;
    const char* outbound;  // nullptr: none
    bool no_main_zone;
    int32_t main_zone;
  } cases[] = {
      {"DOMAIN fido 2,,3", {2, 3}, nullptr, false, 2},
      {"DOMAIN fido 2 NOMAINZONE extra", {2}, nullptr, true, 0},
      {"DOMAIN fido 2 #out", {2}, "out", false, 2},
      {"DOMAIN fido 2 #", {2}, nullptr, false, 2},
      {"DOMAIN fido 1,2,3,4,5,6 #outbound NOMAINZONE",
       {1, 2, 3, 4, 5, 6},
       "outbound",
       true,
       0},
      {"domain fido 1,2 #Out.Bnd nomainzone", {1, 2}, "Out.Bnd", true, 0},
      {"DOMAIN fido ,7,", {7}, nullptr, false, 7},
      {"DOMAIN fido $10,-1", {16, -1}, nullptr, false, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Config config;
    ConfigStatus status = ParseConfigLine(&config, c.line);
    ASSERT_TRUE(status.ok()) << status.console;
    ASSERT_EQ(1u, config.Domains.size());
    const Domain& domain = *config.Domains[0];
    EXPECT_EQ("fido", domain.Name);
    EXPECT_EQ(c.zones, domain.Zones);
    EXPECT_EQ(c.outbound != nullptr, domain.Outbound.has_value());
    if (c.outbound != nullptr) {
      EXPECT_EQ(c.outbound, domain.Outbound.value());
    }
    EXPECT_EQ(c.no_main_zone, domain.NoMainZone);
    EXPECT_EQ(c.main_zone, domain.MainZone);
  }
}

TEST_F(ConfigReaderTest, DomainsAccumulateAndKeepLongNames) {
  const std::string long_name(50, 'd');
  ConfigStatus status = Load(Minimal(
      "DOMAIN " + long_name + " 2\nDOMAIN other 2,7\nDEFAULTDOMAIN OTHER\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  ASSERT_EQ(2u, config_.Domains.size());
  EXPECT_EQ(long_name, config_.Domains[0]->Name);
  EXPECT_EQ(config_.Domains[1].get(), config_.DefaultDomain);
  // Zone 2 belongs to the first domain that lists it.
  EXPECT_EQ(std::string(40, 'd'), config_.MainDomainAddress.DomainName);
  EXPECT_EQ(std::string(40, 'd'), config_.MainDomainAddress.OutboundName);
}

TEST_F(ConfigReaderTest, MaxArchiveValues) {
  const struct {
    const char* value;
    int32_t bytes;
  } cases[] = {
      {"0", 0},
      {"", 0},
      {"16", 16384},
      {"$10", 16384},
      {"+512", 524288},
      {"2097151", 2147482624},
      // Beyond the 32-bit range of bytes: held at the largest limit.
      {"2097152", std::numeric_limits<int32_t>::max()},
      {"2147483647", std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Config config;
    ConfigStatus status =
        ParseConfigLine(&config, std::string("MAXARCHIVE ") + c.value);
    ASSERT_TRUE(status.ok()) << status.console;
    EXPECT_EQ(c.bytes, config.MaxArchive);
  }
}

TEST_F(ConfigReaderTest, TreatOutAsPktValues) {
  const struct {
    const char* lines;
    bool treat;
    int32_t limit;
  } cases[] = {
      {"TREATOUTASPKT YES", true, 0},
      {"TREATOUTASPKT yes 100", true, 102400},
      {"TREATOUTASPKT yes 100 junk", true, 102400},
      {"TREATOUTASPKT YES 100\nTREATOUTASPKT no 5", false, 102400},
      {"TREATOUTASPKT YES 100\nTREATOUTASPKT YES", true, 0},
      {"TREATOUTASPKT YES -2", true, -2048},
      {"TREATOUTASPKT YES -2147483648", true,
       std::numeric_limits<int32_t>::min()},
      {"TREATOUTASPKT NO rest ignored", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Config config;
    ConfigStatus status = ReadConfigText(&config, c.lines);
    // Only the end check fails: the lines themselves were accepted.
    ASSERT_NE(std::string::npos,
              status.console.find("): mainaddress is undefined\r\n"))
        << status.console;
    EXPECT_EQ(c.treat, config.TreatOutAsPkt);
    EXPECT_EQ(c.limit, config.TreatOutAsPktLimit);
  }
}

TEST_F(ConfigReaderTest, OptionKeywordsAndLastLineWins) {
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
  EXPECT_EQ((std::vector<std::string>{"*.SU?", "A B"}), config_.NoUnpackMasks);
  ASSERT_NE(nullptr, config_.DefaultArchiver);
  EXPECT_EQ("ARJ", config_.DefaultArchiver->Name);
  EXPECT_TRUE(config_.Destinations.empty());
  EXPECT_TRUE(config_.IsNoUnpack("abc.su0"));
}

TEST_F(ConfigReaderTest, AddressListsAreRelativeToTheMainAddressOfTheirLine) {
  ConfigStatus status =
      Read(Expand("NOPACK 250/12\n"
                  "MAINADDRESS 2:250/1\n"
                  "NOPACK 250/13 .4\n"
                  "COMPRESSFILE @CF@\n"
                  "ARCHIVER ARJ 3 1:1/1\n"
                  "FLAVOUR direct 3 5\n"
                  "FLAVOUR hold 5\n"
                  "ARCHIVER ZIP 5\n"
                  "INCOMINGDIR in\nPKTDIR pkt\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  const struct {
    FtnAddress address;
    bool pack_enabled;
    Flavour flavour;
    const char* archiver;  // "" for none
  } expected[] = {
      {Addr(0, 250, 12), false, Flavour::kNotSet, ""},
      {Addr(1, 1, 1), true, Flavour::kNotSet, "ARJ"},
      {Addr(2, 250, 1, 4), false, Flavour::kNotSet, ""},
      {Addr(2, 250, 3), true, Flavour::kDirect, "ARJ"},
      {Addr(2, 250, 5), true, Flavour::kHold, "ZIP"},
      {Addr(2, 250, 13), false, Flavour::kNotSet, ""},
  };
  ASSERT_EQ(6u, config_.Destinations.size());
  size_t i = 0;
  for (const auto& entry : config_.Destinations) {
    const Destination& d = entry.second;
    SCOPED_TRACE(FormatAddress(d.Address));
    EXPECT_EQ(expected[i].address, d.Address);
    EXPECT_EQ(expected[i].pack_enabled, d.PackEnabled);
    EXPECT_EQ(expected[i].flavour, d.Flavour);
    EXPECT_EQ(expected[i].archiver,
              d.Archiver != nullptr ? d.Archiver->Name : std::string());
    ++i;
  }
}

TEST_F(ConfigReaderTest, LineSyntax) {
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
  EXPECT_EQ(base_ + "/pkt ; outgoing/", config_.PktDir);
  EXPECT_EQ(std::vector<std::string>{"*.X ; NO COMMENT"},
            config_.NoUnpackMasks);
  EXPECT_EQ(base_ + "/log;name", config_.LogFile.value_or(""));
  EXPECT_EQ(7, config_.LineNumber);
}

// Only the first 255 characters of a line are read; the rest is lost.
TEST_F(ConfigReaderTest, LongLineIsCutAt255Characters) {
  const std::string line =
      "NOUNPACK " + std::string(246, 'a') + std::string(45, 'b');
  ASSERT_EQ(300u, line.size());
  const std::string mask(246, 'A');

  ConfigStatus status = Load(Minimal(line + "\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(std::vector<std::string>{mask}, config_.NoUnpackMasks);

  Config from_text;
  status = ReadConfigText(&from_text, Minimal(line + "\nNOUNPACK x"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ((std::vector<std::string>{mask, "X"}), from_text.NoUnpackMasks);
  EXPECT_EQ(6, from_text.LineNumber);
}

TEST_F(ConfigReaderTest, TextLineEnds) {
  ConfigStatus status = Read(
      Expand("MAINADDRESS 2:5020/1\rCOMPRESSFILE @CF@\r\n\nINCOMINGDIR in\n"
             "PKTDIR pkt\x1A\n"
             "FOO this is after the end of the file\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(5, config_.LineNumber);
  EXPECT_EQ(base_ + "/pkt/", config_.PktDir);
}

TEST_F(ConfigReaderTest, LogFileSetEarlierWins) {
  config_.LogFile = "/var/log/other.log";
  ConfigStatus status = Read(Minimal("LOGFILE\nLOGFILE mine.log\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ("/var/log/other.log", config_.LogFile.value_or(""));

  Config twice;
  status = ReadConfigText(&twice, Minimal("LOGFILE a.log\nLOGFILE b.log\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(base_ + "/a.log", twice.LogFile.value_or(""));
}

TEST_F(ConfigReaderTest, CompressFileFromTheCommandLine) {
  // Set by -S and no COMPRESSFILE line: nothing is loaded.
  config_.CompressFile = compress_;
  ConfigStatus status =
      Read("MAINADDRESS 2:5020/1\nINCOMINGDIR in\nPKTDIR pkt\n");
  EXPECT_EQ(std::string(kConfigName) +
                "(3): at least one archived must be defined\r\n",
            status.console);

  // Set by -S, the line's own file is ignored and the -S file is loaded.
  Config preset;
  preset.CompressFile = compress_;
  status =
      ReadConfigText(&preset,
                     "MAINADDRESS 2:5020/1\nCOMPRESSFILE /nonexistent/c.cfg\n"
                     "DEFAULTARCHIVER ARJ\nINCOMINGDIR in\nPKTDIR pkt\n");
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(compress_, preset.CompressFile.value_or(""));
  EXPECT_EQ(2u, preset.Archivers.size());
}

TEST_F(ConfigReaderTest, EveryCompressFileLineLoadsTheFileAgain) {
  ConfigStatus status = Read(Minimal("COMPRESSFILE ignored\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  ASSERT_EQ(4u, config_.Archivers.size());
  EXPECT_EQ("ZIP", config_.Archivers[2]->Name);
}

TEST_F(ConfigReaderTest, DestinationsAreResolvedAgainByValidation) {
  ConfigStatus status =
      Load(Minimal("BSOROOT out\n"
                   "FLAVOUR crash 2:5020/2 1:1/1 7:7/7\n"
                   "DOMAIN fidonet 2 #outbound\n"
                   "DOMAIN zone1 1\n"
                   "DEFAULTDOMAIN zone1\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  for (const auto& entry : config_.Destinations) {
    EXPECT_EQ(nullptr, entry.second.Domain) << FormatAddress(entry.first);
  }
  ASSERT_TRUE(CheckAndResolveConfig(&config_).ok());
  const std::vector<std::string> expected = {"zone1", "fidonet", "zone1"};
  std::vector<std::string> domains;
  for (const auto& entry : config_.Destinations) {
    ASSERT_NE(nullptr, entry.second.Domain) << FormatAddress(entry.first);
    domains.push_back(entry.second.Domain->Name);
  }
  EXPECT_EQ(expected, domains);
}

TEST_F(ConfigReaderTest, FourDCompatibleAffectsDestinationsNotMainAddress) {
  ConfigStatus status = Load(
      Expand("MAINADDRESS 1:5020/1\nCOMPRESSFILE @CF@\nINCOMINGDIR in\n"
             "PKTDIR pkt\nBSOROOT out\n"
             "DOMAIN fidonet 2 #outbound\nDOMAIN zone1 1 #zone1out\n"
             "DEFAULTDOMAIN fidonet\n4DCOMPATIBLE YES\nFLAVOUR hold 1:1/1\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ("zone1", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("zone1out", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(1, config_.MainDomainAddress.MainZone);
  ASSERT_TRUE(CheckAndResolveConfig(&config_).ok());
  const Destination* d = config_.FindOrCreateDestination(Addr(1, 1, 1), false);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ("fidonet", d->DomainAddress.DomainName);
  EXPECT_EQ("outbound", d->DomainAddress.OutboundName);
  EXPECT_EQ(2, d->DomainAddress.MainZone);
}

TEST_F(ConfigReaderTest, MainDomainAddressFallsBackToTheDefaultDomain) {
  ConfigStatus status =
      Load(Minimal("DOMAIN other 99 #oth NOMAINZONE\nDEFAULTDOMAIN other\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ("other", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("oth", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(0, config_.MainDomainAddress.MainZone);
}

// The example file shipped with the program reads without an error, also
// with every optional setting it shows switched on.
TEST_F(ConfigReaderTest, ShippedExampleConfiguration) {
  const std::string shipped =
      ReadFile(std::string(BUNDOR_SOURCE_DIR) + "/etc/bundor.ctl");
  ASSERT_FALSE(shipped.empty());
  const std::string shipped_compress =
      std::string(BUNDOR_SOURCE_DIR) + "/etc/compress.cfg";
  ASSERT_TRUE(Exists(shipped_compress));
  config_.CompressFile = shipped_compress;
  ConfigStatus status = Read(shipped);
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(std::string("/var/spool/ftn/"), config_.BsoRoot.value_or(""));
  ASSERT_NE(nullptr, config_.DefaultArchiver);

  // ";KEYWORD value" lines are optional settings; remove their ";".
  std::string all;
  std::vector<std::string> keywords_seen;
  size_t start = 0;
  while (start < shipped.size()) {
    size_t end = shipped.find('\n', start);
    if (end == std::string::npos) end = shipped.size();
    std::string line = shipped.substr(start, end - start);
    if (line.size() > 1 && line[0] == ';' && line[1] != ' ') line.erase(0, 1);
    all += line + "\n";
    start = end + 1;
  }
  Config everything;
  everything.CompressFile = shipped_compress;
  everything.ConfigFile = "bundor.ctl";
  status = ReadConfigText(&everything, all);
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_FALSE(everything.Destinations.empty());
  EXPECT_TRUE(everything.LbsoRoot.has_value());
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
    EXPECT_NE(std::string::npos, all.find(std::string("\n") + keyword + " "))
        << keyword;
  }
}

// Destroying the configuration gives back every byte that loading it took.
TEST_F(ConfigReaderTest, DestructionFreesEverything) {
  const std::string text = Minimal(
      "BSOROOT out/bso\nLBSOROOT out/lbso\nLONGBOXES out/lbox\n"
      "TBOXES out/tbox\nTLBOXES out/tlbox\nLOGFILE bundor.log\n"
      "DOMAIN fidonet 2,1,3 #outbound\nDEFAULTDOMAIN fidonet\n"
      "NOUNPACK *.SU?\nARCHIVER ZIP 2:5020/2 5020/3\nFLAVOUR crash 7 8\n"
      "NOPACK 9\nDEFAULTARCHIVER ARJ\n");
  auto load_and_destroy = [&]() {
    auto config = std::make_unique<Config>();
    config->ConfigFile = kConfigName;
    ConfigStatus status = ReadConfigText(config.get(), text);
    ASSERT_TRUE(status.ok()) << status.console;
    FinishLoading(config.get());
    ASSERT_TRUE(CheckAndResolveConfig(config.get()).ok());
    for (int i = 0; i < 50; ++i) {
      Destination* d = config->FindOrCreateDestination(Addr(2, 5020, i), true);
      d->Packets.push_back(base_ + "/pkt/0000abcd.pkt");
    }
    const Destination& first = config->Destinations.begin()->second;
    ASSERT_TRUE(config->SetDestinationBusy(first));
    config->ClearDestinationBusy(first);
  };
  load_and_destroy();  // first use of lazily built tables
  const int64_t before = HeapUsage();
  load_and_destroy();
  EXPECT_EQ(before, HeapUsage());
}

}  // namespace
}  // namespace bundor
