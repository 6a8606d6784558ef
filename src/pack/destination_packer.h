// Adding packets to the bundle of one destination in the current outbound.
#ifndef BUNDOR_PACK_DESTINATION_PACKER_H_
#define BUNDOR_PACK_DESTINATION_PACKER_H_

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "outbound/outbound_area.h"
#include "pack/packet_names.h"
#include "support/platform/platform.h"

namespace bundor {

struct ArchiverDef;
class BundleMembers;
class BundleUpdate;
class Config;
struct Destination;
struct DestinationPackets;
class PackGroup;

// Whether the destination's remaining packets may still be tried.
enum class PacketOutcome {
  kGoOn,
  kStop,  // no bundle name could be found for the destination
};

// Ready packets (see MakeReady) that go into one bundle together.
using ReadyPackets = std::vector<PacketNames>;

// Holds what each step of an add needs for one destination, whose busy flag
// the caller holds. An add chooses the bundle, has the archiver add the
// packets to a copy of it that replaces it only once on disk (BundleUpdate),
// announces a new bundle in the flow file of the destination's flavour
// where the outbound keeps flow files, and only then erases the packets.
// The add joins the group (PackGroup), which makes the adds of many
// destinations durable together and finishes them.
// Every event is logged, one line per packet in list order. A packet that
// was not added stays in PktDir under the name it was found with (an OUT
// packet of at least TreatOutAsPktLimit bytes keeps its PKT name). A packet
// that could replace a member of its bundle goes in under a fresh name
// (BundleMembers).
class DestinationPacker {
 public:
  // The destination's archiver must be known; its bundles go to `outbound`,
  // the outbound of the run's mode.
  DestinationPacker(const Config& config, OutboundArea* outbound,
                    const DestinationPackets& found, BundleMembers* members,
                    PackGroup* group);
  ~DestinationPacker();
  DestinationPacker(const DestinationPacker&) = delete;
  DestinationPacker& operator=(const DestinationPacker&) = delete;

  // Adds the packet at `path` (a full path in PktDir) in an archiver run of
  // its own, or logs why it is not ready.
  PacketOutcome PackPacket(const std::string& path);

  // Adds ready packets to one bundle. Two or more go in one archiver run
  // (%f stands for all of them, ADDMANY) when the bundle stays within a
  // size limit (ADDMODE, MAXARCHIVE) with all of them; otherwise, or when
  // that run fails, each goes in a run of its own, so that each packet
  // gets a result of its own.
  PacketOutcome Add(const ReadyPackets& packets);

  // Logs why a packet is not added now.
  void LogNotReady(const NotReady& not_ready) const;

  // Leaves ready packets as they were found.
  void PutBack(const ReadyPackets& packets, std::size_t from = 0);

  // Whether Add takes several packets in one go: the built-in zip engine,
  // or an ADD command that takes several files (ADDMANY).
  bool AddsSeveralAtOnce() const;

  // The steps of the group (PackGroup::Finish) for the add in hand: the
  // paths its first barrier makes durable (a new bundle's copy waiting
  // for its rename, with its record); putting the copy in place and
  // listing the bundle, or giving the add up when the barrier failed
  // (`barrier` is its error code); the paths of the second barrier; once
  // that one held, the files to erase in order (its packets, then its
  // record; none when the add stays unfinished); and what became of them
  // (EraseGroups), for the log, with those files given back: a group of
  // many destinations holds each path once.
  void DurableCopy(std::vector<std::string>* paths) const;
  void PutInPlace(int barrier);
  void DurableListing(std::vector<std::string>* paths) const;
  std::vector<std::string> Conclude(int barrier);
  void Complete(const ErasedGroup& erased, std::vector<std::string> files);
  // True when the add in hand has its copy of `bundle` waiting.
  bool CopyWaitsFor(const std::string& bundle) const;

  const Config& config() const { return *config_; }
  const Destination& destination() const { return destination_; }
  // The destination's packets as the scan found them (full paths).
  const std::vector<std::string>& packets() const { return packets_found_; }

  const ArchiverDef& archiver() const { return archiver_; }

 private:
  bool ChooseBundle();
  bool KnowMembers();
  bool WithinSizeLimit(const ReadyPackets& packets) const;
  PacketOutcome AddEachAlone(const ReadyPackets& packets);
  std::string NameMembers(const ReadyPackets& packets,
                          std::vector<std::string>* files);
  void UndoFreshNames(const ReadyPackets& packets,
                      const std::vector<std::string>& files);
  bool UsesBuiltinZip() const;
  std::string RunArchiver(const std::vector<std::string>& files);
  std::string RunAddCommand(const std::string& bundle_copy,
                            const std::vector<std::string>& files);
  std::string UpdateBundle(const std::vector<std::string>& files, bool* in_use);
  bool Watched(BundleUpdate* update);
  bool StartNewBundle();
  std::string AddCommand(const std::string& bundle_copy,
                         const std::vector<std::string>& files,
                         std::string* command) const;
  std::string Announce() const;
  FlowFileArea* ListingFlowFiles() const;
  std::string NextRecordPath() const;
  std::string WriteRecord(const std::string& path, const std::string& bundle,
                          const std::string& work,
                          const std::vector<std::string>& files,
                          bool sync) const;
  std::string WaitForGroup(std::unique_ptr<BundleUpdate> update,
                           const std::string& record,
                           const std::vector<std::string>& files);
  std::string Replace(BundleUpdate* update, const std::string& record,
                      const std::vector<std::string>& files);
  std::string PublishCopy();
  void GiveUp(const std::string& error);
  void Finish(const ReadyPackets& packets,
              const std::vector<std::string>& files, const std::string& error);
  bool Erased(std::size_t index, const ErasedGroup& erased) const;
  void RestoreOutName(const PacketNames& names) const;
  void Count(const std::string& packet) const;
  void Log(char mark, const std::string& message) const;
  // Logs a packet that was not packed (see LogTrouble).
  void Trouble(char mark, const std::string& message) const;

  const Config* config_;
  const Destination& destination_;
  const std::vector<std::string>& packets_found_;
  OutboundArea* outbound_;
  const ArchiverDef& archiver_;
  BundleMembers* members_;
  BundleRequest request_;  // IsNewBundle tells of the chosen bundle

  // The bundle of the add in hand, as ChooseBundle found it on disk and as
  // it is named once the archiver's copy has taken its place.
  std::string bundle_;
  bool existed_ = false;  // whether it was there before the add
  std::string record_;    // the record of the add in hand (AddRecord)
  // What the log says after the lines of a failed ADD run: the command and
  // the end of its error output.
  std::vector<std::string> run_detail_;
  // The bundles whose members the run learned through this destination;
  // forgotten when the destination is done with (BundleMembers::Forget).
  std::set<std::string> known_bundles_;

  PackGroup* group_;
  // The add in hand while it waits for the group: its packets and the
  // files that went into the bundle, a new bundle's copy still to be put
  // in place, and what keeps it unfinished.
  bool in_hand_ = false;
  bool concluded_ = false;  // between Conclude and Complete
  ReadyPackets packets_;
  std::vector<std::string> files_;
  std::unique_ptr<BundleUpdate> copy_;
  std::string unfinished_;
};

}  // namespace bundor

#endif  // BUNDOR_PACK_DESTINATION_PACKER_H_
