/*
 * Checks the configuration reader at three depths: ParseLine on a fresh ConfigReader for the forms
 * of one line; ReadConfigText, Read and Load for whole texts with their end checks; and the
 * sequence read, FinishLoading, CheckAndResolveConfig, BuildOutbounds for validation and the
 * choice of outbound. Each test runs in its own current directory from the fixture, and Minimal
 * supplies the lines every load needs, so a test adds only what it checks. Destinations are read
 * back in ascending address order. The last test compares heap usage across a load and destroy.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_reader_testing.h"
#include "outbound/outbound_layout.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

// ENOENT and ERROR_FILE_NOT_FOUND alike.
constexpr int kMissingFileError = 2;

using testing::kReaderConfigName;

// Builds an address for expected values, narrowing each part to int16_t; the callers pass only
// small numbers.
FtnAddress Addr(int zone, int net, int node, int point = 0) {
  FtnAddress address;
  address.Zone = static_cast<int16_t>(zone);
  address.Net = static_cast<int16_t>(net);
  address.Node = static_cast<int16_t>(node);
  address.Point = static_cast<int16_t>(point);
  return address;
}

// Every test runs in a fresh directory that is also the current one.
class ConfigReaderTest : public testing::ConfigReaderFixture {};

TEST_F(ConfigReaderTest, ConfigFileThatCannotBeOpened) {
  config_.ConfigFile = base_ + "/none.ctl";
  ConfigStatus status = ReadConfigFile(&config_);
  EXPECT_EQ(255, status.exit_code);
  EXPECT_EQ(base_ + "/none.ctl(0): failed to open: " +
                ErrorText(kMissingFileError) + kLineEnd,
            status.console);
}

// Every mode selects its own outbound, and a mode whose root is missing is
// refused without a file name and line.
TEST_F(ConfigReaderTest, ValidateSelectsTheOutboundOfTheMode) {
  // For each mode, a text with its root passes validation and makes that outbound current. A text
  // with all the other roots but not its own fails.
  const struct {
    const char* mode;
    const char* root_line;
    OutboundMode outbound;
  } cases[] = {
      {"BSO", "BSOROOT out/bso", OutboundMode::kBso},
      {"LBSO", "LBSOROOT out/lbso", OutboundMode::kLbso},
      {"LBOX", "LONGBOXES out/lbox", OutboundMode::kLbox},
      {"TBOX", "TBOXES out/tbox", OutboundMode::kTbox},
      {"TLBOX", "TLBOXES out/tlbox", OutboundMode::kTlbox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Config with_root;
    with_root.ConfigFile = kReaderConfigName;
    ConfigStatus status = ReadConfigText(
        &with_root,
        Minimal(std::string("MODE ") + c.mode + "\n" + c.root_line + "\n"));
    ASSERT_TRUE(status.ok()) << status.console;
    // ReadConfigText leaves out the finishing, so FinishLoading is called here before validation,
    // as ReadConfigFile does.
    FinishLoading(&with_root);
    status = CheckAndResolveConfig(&with_root);
    ASSERT_TRUE(status.ok()) << status.console;
    Outbounds outbounds;
    testing::BuildOutbounds(with_root, &outbounds);
    ASSERT_NE(nullptr, outbounds.Of(c.outbound));
    EXPECT_EQ(outbounds.Current(), outbounds.Of(c.outbound));

    // Every other root, but not this one.
    Config without_root;
    std::string others;
    for (const auto& other : cases) {
      // The entries are compared by address, so each case skips only its own root line.
      if (&other != &c) others += std::string(other.root_line) + "\n";
    }
    status = ReadConfigText(
        &without_root, Minimal(std::string("mode ") + c.mode + "\n" + others));
    ASSERT_TRUE(status.ok()) << status.console;
    FinishLoading(&without_root);
    status = CheckAndResolveConfig(&without_root);
    EXPECT_EQ(255, status.exit_code);
    // The second line names the root keyword taken from the mode's layout, such as BSOROOT for
    // BSO.
    EXPECT_EQ(std::string(c.mode) +
                  WithLineEnds(" was not correctly defined.\nno ") +
                  FindLayout(c.outbound)->root_keyword +
                  WithLineEnds(" line names its outbound\n"),
              status.console);
  }
}

// One DOMAIN line per case. Empty zone items are skipped, zones may be hexadecimal after "$" or
// negative, and the first zone becomes MainZone unless NOMAINZONE makes it 0. "#" alone gives no
// outbound. The outbound keeps its case while the keywords match in any case, and words after
// NOMAINZONE are ignored.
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
    // A fresh reader parses the single line with no end checks, so no main address is needed.
    ConfigStatus status = ConfigReader(&config).ParseLine(c.line);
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
  // DEFAULTDOMAIN OTHER finds "other", since domain names match in any case.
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

// MAXARCHIVE is given in kilobytes and stored as the value times 1024, so 16 gives 16384. An empty
// value means 0, "$" reads hexadecimal, and a leading "+" is allowed.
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
        ConfigReader(&config).ParseLine(std::string("MAXARCHIVE ") + c.value);
    ASSERT_TRUE(status.ok()) << status.console;
    // 2097151 times 1024 is 2147482624, just within int32; 2097152 times 1024 would be 2^31, one
    // past the largest value, so the result is held there.
    EXPECT_EQ(c.bytes, config.MaxArchive);
  }
}

// The defaults are 15 minutes and a 256 MiB bundle. UNPACKLIMITS values are kilobytes, so 64 gives
// 65536 and 2048 gives 2 MiB.
TEST_F(ConfigReaderTest, UnpackWaitAndLimits) {
  Config config;
  EXPECT_EQ(config.UnpackWaitMinutes, 15);
  EXPECT_EQ(config.UnpackLimits.bundle, 256 * 1024 * 1024);
  // Each line goes through its own reader on the same Config, so values carry over between the
  // calls.
  ASSERT_TRUE(ConfigReader(&config).ParseLine("UNPACKWAIT 0").ok());
  EXPECT_EQ(config.UnpackWaitMinutes, 0);
  ASSERT_TRUE(ConfigReader(&config).ParseLine("UNPACKLIMITS 64 2048").ok());
  EXPECT_EQ(config.UnpackLimits.packet, 64 * 1024);
  EXPECT_EQ(config.UnpackLimits.bundle, 2048 * 1024);
  // Without a third value the reserve keeps its 16 MiB; the next line sets it to 3 KiB.
  EXPECT_EQ(config.UnpackLimits.reserve, 16 * 1024 * 1024);
  ASSERT_TRUE(ConfigReader(&config).ParseLine("UNPACKLIMITS 1 2 3").ok());
  EXPECT_EQ(config.UnpackLimits.reserve, 3 * 1024);
}

// TREATOUTASPKT YES takes an optional limit in kilobytes, so 100 gives 102400, and words after the
// number are ignored. NO leaves the earlier limit as it was, and YES without a number sets it back
// to 0. Negative values are multiplied too, and the lowest int32 stays at itself.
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
    // No main address is given, so the read always ends with the end check's error; the fields
    // show what the lines set before it.
    ConfigStatus status = ReadConfigText(&config, c.lines);
    // Only the end check fails: the lines themselves were accepted.
    ASSERT_NE(
        std::string::npos,
        status.console.find(WithLineEnds("): mainaddress is undefined\n")))
        << status.console;
    EXPECT_EQ(c.treat, config.TreatOutAsPkt);
    EXPECT_EQ(c.limit, config.TreatOutAsPktLimit);
  }
}

// Short addresses take their missing parts from the main address read so far. Before MAINADDRESS,
// "250/12" gets zone 0. After it, "250/13" gets zone 2, ".4" is point 4 of 2:250/1, and "3" is
// 2:250/3. Later lines add to an existing destination: node 5 gets DIRECT, then HOLD, then the
// archiver ZIP.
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
  // Ascending order puts the zone 0 address first and the point address 2:250/1.4 before node 3.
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

// Only the first 255 characters of a line are read; the rest is lost.
TEST_F(ConfigReaderTest, LongLineIsCutAt255Characters) {
  // The 9 characters of "NOUNPACK " and 246 a's fill the 255 that are kept; the 45 b's are
  // dropped, for 300 in all.
  const std::string line =
      "NOUNPACK " + std::string(246, 'a') + std::string(45, 'b');
  ASSERT_EQ(300u, line.size());
  const std::string mask(246, 'A');

  ConfigStatus status = Load(Minimal(line + "\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ(std::vector<std::string>{mask}, config_.NoUnpackMasks);

  Config from_text;
  ConfigReader reader(&from_text);
  // ReadText cuts the line the same way, and the dropped characters do not count as a line of
  // their own in LineNumber.
  status = reader.ReadText(Minimal(line + "\nNOUNPACK x"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ((std::vector<std::string>{mask, "X"}), from_text.NoUnpackMasks);
  EXPECT_EQ(6, reader.LineNumber());
}

TEST_F(ConfigReaderTest, CompressFileFromTheCommandLine) {
  // Set by -S and no COMPRESSFILE line: nothing is loaded.
  config_.CompressFile = compress_;
  ConfigStatus status =
      Read("MAINADDRESS 2:5020/1\nINCOMINGDIR in\nPKTDIR pkt\n");
  // Without archivers the end check fails at the last line, 3.
  EXPECT_EQ(std::string(kReaderConfigName) +
                WithLineEnds("(3): at least one archived must be defined\n"),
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
  // The ARJ default is found among the 2 archivers of the preset file.
  EXPECT_EQ(2u, preset.Archivers.size());
}

// Each COMPRESSFILE line appends the archivers again. The pair read once before and the pair read
// by this line make 4, with ZIP first of the second pair at index 2.
TEST_F(ConfigReaderTest, EveryCompressFileLineLoadsTheFileAgain) {
  ConfigStatus status = Read(Minimal("COMPRESSFILE ignored\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  ASSERT_EQ(4u, config_.Archivers.size());
  EXPECT_EQ("ZIP", config_.Archivers[2]->Name);
}

// The FLAVOUR line comes before the DOMAIN lines, so Load leaves each destination's Domain null;
// validation resolves them once every domain is known.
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
  // In address order, 1:1/1 goes to zone1, which lists zone 1, and 2:5020/2 goes to fidonet. 7:7/7
  // is in no listed zone, so it goes to the default domain zone1.
  const std::vector<std::string> expected = {"zone1", "fidonet", "zone1"};
  std::vector<std::string> domains;
  for (const auto& entry : config_.Destinations) {
    ASSERT_NE(nullptr, entry.second.Domain) << FormatAddress(entry.first);
    domains.push_back(entry.second.Domain->Name);
  }
  EXPECT_EQ(expected, domains);
}

// With 4DCOMPATIBLE YES the main address still takes the domain that lists its zone 1. The
// destination 1:1/1, however, gets the default domain fidonet and its zone 2.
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
  // When no domain lists the main address's zone, MainDomainAddress takes the default domain's
  // name and outbound, and NOMAINZONE makes its zone 0.
  ConfigStatus status =
      Load(Minimal("DOMAIN other 99 #oth NOMAINZONE\nDEFAULTDOMAIN other\n"));
  ASSERT_TRUE(status.ok()) << status.console;
  EXPECT_EQ("other", config_.MainDomainAddress.DomainName);
  EXPECT_EQ("oth", config_.MainDomainAddress.OutboundName);
  EXPECT_EQ(0, config_.MainDomainAddress.MainZone);
}

// Destroying the configuration gives back every byte that loading it took.
TEST_F(ConfigReaderTest, DestructionFreesEverything) {
  const std::string text = Minimal(
      "BSOROOT out/bso\nLBSOROOT out/lbso\nLONGBOXES out/lbox\n"
      "TBOXES out/tbox\nTLBOXES out/tlbox\nLOGFILE bundor.log\n"
      "DOMAIN fidonet 2,1,3 #outbound\nDEFAULTDOMAIN fidonet\n"
      "NOUNPACK *.SU?\nARCHIVER ZIP 2:5020/2 5020/3\nFLAVOUR crash 7 8\n"
      "NOPACK 9\nDEFAULTARCHIVER ARJ\n");
  // One full cycle: read, finish, validate and build the outbounds. It then grows the destinations
  // by 50 and sets and clears a busy mark, and everything is freed when the unique pointers go out
  // of scope.
  auto load_and_destroy = [&]() {
    auto config = std::make_unique<Config>();
    config->ConfigFile = kReaderConfigName;
    ConfigStatus status = ReadConfigText(config.get(), text);
    ASSERT_TRUE(status.ok()) << status.console;
    FinishLoading(config.get());
    ASSERT_TRUE(CheckAndResolveConfig(config.get()).ok());
    auto outbounds = std::make_unique<Outbounds>();
    testing::BuildOutbounds(*config, outbounds.get());
    for (int i = 0; i < 50; ++i) {
      config->FindOrCreateDestination(Addr(2, 5020, i), true);
    }
    const Destination& first = config->Destinations.begin()->second;
    // SetBusy must succeed for the first destination's domain address, and ClearBusy undoes it
    // before the objects are destroyed.
    ASSERT_TRUE(outbounds->SetBusy(first.DomainAddress));
    outbounds->ClearBusy(first.DomainAddress);
  };
  load_and_destroy();  // first use of lazily built tables
  const int64_t before = HeapUsage();
  load_and_destroy();
  // The second cycle must end at the same heap usage it started from.
  EXPECT_EQ(before, HeapUsage());
}

}  // namespace
}  // namespace bundor
