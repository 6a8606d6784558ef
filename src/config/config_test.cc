/*
 * Tests the configuration model without reading any file: domain lookup by zone and by name,
 * domain addresses filled from a domain or from the defaults, resolving a destination's domain,
 * the destination table's find-or-create and its order, rule lookup that creates nothing, the
 * packing switch, the flavour and archiver fallbacks, and no-unpack masks. The helpers build
 * addresses and domains directly on a Config, so each test starts from an empty one. The order of
 * destinations is read from the table's own iteration order, through AddressesInOrder or a walk
 * over config.Destinations.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ScopedTempDir;
using testing::WriteFile;

// Narrows each part to int16_t, and the point defaults to 0, so a three-argument call gives a node
// address.
FtnAddress Addr(int zone, int net, int node, int point = 0) {
  FtnAddress address;
  address.Zone = static_cast<int16_t>(zone);
  address.Net = static_cast<int16_t>(net);
  address.Node = static_cast<int16_t>(node);
  address.Point = static_cast<int16_t>(point);
  return address;
}

// Unless no_main_zone is set, zones must hold at least one zone, because MainZone is taken from
// its front.
Domain* AddDomain(Config* config, const std::string& name,
                  std::vector<int32_t> zones, bool no_main_zone = false) {
  auto domain = std::make_unique<Domain>();
  domain->Name = name;
  domain->Zones = std::move(zones);
  domain->NoMainZone = no_main_zone;
  domain->MainZone = no_main_zone ? 0 : domain->Zones.front();
  // The Config owns the domain through its unique_ptr; the returned pointer stays valid while that
  // element stays in config.Domains.
  config->Domains.push_back(std::move(domain));
  return config->Domains.back().get();
}

// Formats the addresses in the table's iteration order, so a test can compare the order in which
// records are kept.
std::vector<std::string> AddressesInOrder(const Config& config) {
  std::vector<std::string> texts;
  for (const auto& entry : config.Destinations) {
    texts.push_back(FormatAddress(entry.second.Address));
  }
  return texts;
}

// Both domains list zone 3, and the domain added first wins; zone 7 is in neither domain, so the
// lookup gives null.
TEST(ConfigTest, FindDomainByZoneGivesTheFirstDomainListingIt) {
  Config config;
  Domain* fido = AddDomain(&config, "fidonet", {2, 1, 3});
  Domain* other = AddDomain(&config, "othernet", {3, 99});
  EXPECT_EQ(fido, config.FindDomainByZone(3));
  EXPECT_EQ(other, config.FindDomainByZone(99));
  EXPECT_EQ(nullptr, config.FindDomainByZone(7));
}

// The names differ only in case, and the one added first is found; "fido" gives null, so a prefix
// of a name does not match.
TEST(ConfigTest, FindDomainByNameIgnoresCase) {
  Config config;
  Domain* fido = AddDomain(&config, "FidoNet", {2});
  AddDomain(&config, "fidonet", {1});
  EXPECT_EQ(fido, config.FindDomainByName("FIDONET"));
  EXPECT_EQ(fido, config.FindDomainByName("fidonet"));
  EXPECT_EQ(nullptr, config.FindDomainByName("fido"));
}

TEST(ConfigTest, FillDomainAddressWithoutDomainUsesTheFidonetDefaults) {
  // With no domain the address is kept as given, zone 7 included, while the names and the main
  // zone take the fidonet defaults.
  DomainAddress filled = Config::FillDomainAddress(Addr(7, 1, 2), nullptr);
  EXPECT_EQ("fidonet", filled.DomainName);
  EXPECT_EQ("outbound", filled.OutboundName);
  EXPECT_EQ(2, filled.MainZone);
  EXPECT_EQ(Addr(7, 1, 2), filled.Address);
}

// A 50-character name is cut to 40 both as the domain name and as the outbound name that falls
// back to it; an explicit 45-character outbound is also cut to 40.
TEST(ConfigTest, FillDomainAddressCutsNamesToFortyCharacters) {
  Config config;
  const std::string name(50, 'n');
  Domain* domain = AddDomain(&config, name, {2});
  DomainAddress filled = Config::FillDomainAddress(Addr(2, 1, 1), domain);
  EXPECT_EQ(std::string(40, 'n'), filled.DomainName);
  EXPECT_EQ(std::string(40, 'n'), filled.OutboundName);

  domain->Outbound = std::string(45, 'o');
  filled = Config::FillDomainAddress(Addr(2, 1, 1), domain);
  EXPECT_EQ(std::string(40, 'o'), filled.OutboundName);

  Destination destination;
  destination.Address = Addr(2, 1, 1);
  config.ResolveDestination(&destination);
  // The text shows the whole 50-character name, so the cut applies only to the filled
  // DomainAddress.
  EXPECT_EQ("2:1/1@" + name, Config::DestinationText(destination));
}

TEST(ConfigTest, NoMainZoneGivesMainZoneZeroInTheDomainAddress) {
  Config config;
  // Zone 2 is listed first, yet with no_main_zone the main zone is 0.
  Domain* domain = AddDomain(&config, "fidonet", {2, 1}, true);
  domain->Outbound = "out";
  DomainAddress filled = Config::FillDomainAddress(Addr(2, 1, 1), domain);
  EXPECT_EQ(0, filled.MainZone);
  EXPECT_EQ("out", filled.OutboundName);
  EXPECT_EQ("fidonet", filled.DomainName);
}

TEST(ConfigTest, ResolveDestinationPicksZoneDomainThenDefault) {
  Config config;
  Domain* fido = AddDomain(&config, "fidonet", {2});
  Domain* other = AddDomain(&config, "othernet", {99});
  Destination destination;
  destination.Address = Addr(99, 1, 1);

  config.ResolveDestination(&destination);
  EXPECT_EQ(other, destination.Domain);
  EXPECT_EQ("othernet", destination.DomainAddress.DomainName);

  // Zone 7 is listed by no domain and no default is set, so Domain is null and the filled fields
  // fall back to fidonet, outbound and zone 2.
  destination.Address = Addr(7, 1, 1);
  config.ResolveDestination(&destination);
  EXPECT_EQ(nullptr, destination.Domain);
  EXPECT_EQ("fidonet", destination.DomainAddress.DomainName);
  EXPECT_EQ("outbound", destination.DomainAddress.OutboundName);
  EXPECT_EQ(2, destination.DomainAddress.MainZone);
  // The text shows "unknown" although the filled domain name is "fidonet".
  EXPECT_EQ("7:1/1@unknown", Config::DestinationText(destination));

  // Once DefaultDomain is set, the unmatched zone 7 takes it.
  config.DefaultDomain = fido;
  config.ResolveDestination(&destination);
  EXPECT_EQ(fido, destination.Domain);

  // With 4D compatibility every address takes the default domain.
  config.FourDCompatible = true;
  // Zone 99 is listed by othernet, yet it takes fido here; the point 5 is kept in the filled
  // address.
  destination.Address = Addr(99, 1, 1, 5);
  config.ResolveDestination(&destination);
  EXPECT_EQ(fido, destination.Domain);
  EXPECT_EQ(Addr(99, 1, 1, 5), destination.DomainAddress.Address);
  EXPECT_EQ("99:1/1.5@fidonet", Config::DestinationText(destination));
}

// The inserts are out of order and include negative parts; the expected order compares zone, net,
// node and point as signed numbers, so -3 comes before 1, net -1 before 0, node -2 before 1, and
// point 0 before point 1.
TEST(ConfigTest, FindOrCreateDestinationKeepsAscendingSignedOrder) {
  Config config;
  const FtnAddress inserted[] = {
      Addr(2, 5020, 1, 1), Addr(2, 5020, 1), Addr(1, 5, 5),    Addr(2, -1, 7),
      Addr(2, 0, 3),       Addr(-3, 1, 1),   Addr(2, 5020, -2)};
  for (const FtnAddress& address : inserted) {
    ASSERT_NE(nullptr, config.FindOrCreateDestination(address, true));
  }
  const std::vector<std::string> expected = {
      "-3:1/1",    "1:5/5",    "2:-1/7",    "2:0/3",
      "2:5020/-2", "2:5020/1", "2:5020/1.1"};
  EXPECT_EQ(expected, AddressesInOrder(config));
}

TEST(ConfigTest, FindOrCreateDestinationFindsTheSameRecord) {
  Config config;
  Domain* fido = AddDomain(&config, "fidonet", {2});
  Destination* created = config.FindOrCreateDestination(Addr(2, 1, 1), true);
  ASSERT_NE(nullptr, created);
  EXPECT_TRUE(created->PackEnabled);
  EXPECT_EQ(Flavour::kNotSet, created->Flavour);
  EXPECT_EQ(nullptr, created->Archiver);
  // The domain is resolved when the record is created, with no separate ResolveDestination call.
  EXPECT_EQ(fido, created->Domain);  // resolved at creation

  // Records stay in place while others are added around them.
  for (int node = 0; node < 100; ++node) {
    // Adds 100 points of net 1, nodes 0 to 99, around the first record; the pointer compared after
    // this shows that those inserts do not move it.
    config.FindOrCreateDestination(Addr(2, 1, node, 1), true);
  }
  EXPECT_EQ(created, config.FindOrCreateDestination(Addr(2, 1, 1), false));
  EXPECT_EQ(created, config.FindOrCreateDestination(Addr(2, 1, 1), true));
  // 1 record plus 100 points makes 101; the lookup with create set found the existing record and
  // added none.
  EXPECT_EQ(101u, config.Destinations.size());
  // With create false, an absent address gives null and leaves the size at 101.
  EXPECT_EQ(nullptr, config.FindOrCreateDestination(Addr(2, 1, 2), false));
  EXPECT_EQ(101u, config.Destinations.size());
}

// The rules of an address are read, never made: a configured record's are
// a copy of it, another address gets a fresh resolved record.
TEST(ConfigTest, RulesForCopiesOrResolvesWithoutCreating) {
  Config config;
  Domain* fido = AddDomain(&config, "fidonet", {2});
  Destination* held = config.FindOrCreateDestination(Addr(2, 1, 1), true);
  held->PackEnabled = false;
  held->Flavour = Flavour::kHold;
  // RulesFor returns a Destination by value, so the held record's changed fields show up in the
  // copy.
  const Destination known = config.RulesFor(Addr(2, 1, 1));
  EXPECT_FALSE(known.PackEnabled);
  EXPECT_EQ(Flavour::kHold, known.Flavour);
  EXPECT_EQ(fido, known.Domain);
  const Destination fresh = config.RulesFor(Addr(2, 1, 2));
  EXPECT_TRUE(fresh.PackEnabled);
  EXPECT_EQ(Flavour::kNotSet, fresh.Flavour);
  EXPECT_EQ(fido, fresh.Domain);
  EXPECT_EQ("fidonet", fresh.DomainAddress.DomainName);
  // Only the record made by FindOrCreateDestination exists; the lookup of 2:1/2 added nothing.
  EXPECT_EQ(1u, config.Destinations.size());
}

// Ten thousand destinations and a hundred thousand lookups, as a large
// packet directory gives them. With a linear search this takes minutes.
TEST(ConfigTest, ManyDestinationsAndLookups) {
  Config config;
  for (int i = 0; i < 10000; ++i) {
    // i / 100 and i % 100 give nets 0 to 99 and nodes 0 to 99, which makes 10000 distinct
    // addresses.
    config.FindOrCreateDestination(Addr(2, i / 100, i % 100), true);
  }
  int found = 0;
  for (int i = 0; i < 100000; ++i) {
    // Spreads the lookups over the table in no sequential order; e.g. i = 1 gives n = 7919, so net
    // 79, node 19. The largest product, 99999 * 7919, stays within int.
    const int n = (i * 7919) % 10000;
    Destination* d =
        config.FindOrCreateDestination(Addr(2, n / 100, n % 100), false);
    // Only a record with the expected node counts, so a lookup that returned a wrong record would
    // lower the count.
    if (d != nullptr && d->Address.Node == n % 100) ++found;
  }
  EXPECT_EQ(100000, found);
  EXPECT_EQ(10000u, config.Destinations.size());
  // Walks the table in iteration order and requires each address to compare strictly below the
  // next, which also rules out duplicates.
  const FtnAddress* previous = nullptr;
  for (const auto& entry : config.Destinations) {
    if (previous != nullptr) {
      ASSERT_LT(CompareAddresses(*previous, entry.second.Address), 0);
    }
    previous = &entry.second.Address;
  }
}

TEST(ConfigTest, EnableAllPackingSetsEveryDestination) {
  Config config;
  // Both records start with packing off, so the check afterwards shows that EnableAllPacking
  // turned it on.
  config.FindOrCreateDestination(Addr(2, 1, 1), true)->PackEnabled = false;
  config.FindOrCreateDestination(Addr(2, 1, 2), true)->PackEnabled = false;
  config.EnableAllPacking();
  for (const auto& entry : config.Destinations) {
    EXPECT_TRUE(entry.second.PackEnabled) << FormatAddress(entry.first);
  }
}

TEST(ConfigTest, EffectiveFlavourAndArchiverFallBackToTheDefaults) {
  Config config;
  ArchiverDef zip;
  zip.Name = "ZIP";
  ArchiverDef arj;
  arj.Name = "ARJ";
  Destination destination;
  // With neither the destination nor the Config setting them, the flavour is kImmediate and there
  // is no archiver.
  EXPECT_EQ(Flavour::kImmediate, config.EffectiveFlavour(destination));
  EXPECT_EQ(nullptr, config.EffectiveArchiver(destination));

  config.DefaultFlavour = Flavour::kHold;
  config.DefaultArchiver = &zip;
  EXPECT_EQ(Flavour::kHold, config.EffectiveFlavour(destination));
  EXPECT_EQ(&zip, config.EffectiveArchiver(destination));

  // Values set on the destination take precedence over the Config defaults.
  destination.Flavour = Flavour::kImmediate;
  destination.Archiver = &arj;
  EXPECT_EQ(Flavour::kImmediate, config.EffectiveFlavour(destination));
  EXPECT_EQ(&arj, config.EffectiveArchiver(destination));
}

TEST(ConfigTest, IsNoUnpackMatchesTheUpperCasedName) {
  Config config;
  // Masks are written in upper case and matched against the upper-cased base name; "?" needs
  // exactly one character, so "abc.su" does not match "*.SU?".
  config.NoUnpackMasks = {"*.SU?", "0000ABCD.*"};
  const struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"abc.su0", true},
      {"/var/spool/ftn/inb/abc.su0", true},
      {"ABC.SU1", true},
      {"abc.mo0", false},
      {"0000abcd.we3", true},
      {"/in/0000abcd/x.mo1", false},  // the directory is not matched
      {"abc.su", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, config.IsNoUnpack(c.name)) << c.name;
  }
  // With no masks, no name counts as no-unpack.
  config.NoUnpackMasks.clear();
  EXPECT_FALSE(config.IsNoUnpack("abc.su0"));
}

}  // namespace
}  // namespace bundor
