#include "pack/pack_batch.h"

#include <cstddef>
#include <string>

#include "archivers/archiver_def.h"
#include "config/config.h"
#include "pack/destination_packer.h"
#include "pack/packet_names.h"
#include "support/log.h"
#include "support/platform/command_start.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// The ready packets waiting for their run.
class Batch {
 public:
  explicit Batch(DestinationPacker* packer) : packer_(packer) {
    // Room for the command's own text and the bundle's path, quoted.
    fixed_length_ = packer->archiver().AddCommand.value_or("").size() +
                    2 * kMaxText +
                    packer->config().QuietRedirection().size();
  }

  // True when the packet can join the run without the command passing the
  // platform's limit.
  bool Fits(const PacketNames& names) const {
    std::string quoted;
    if (!QuoteForInterpreter(names.work, &quoted)) return true;
    // A fresh name may be longer than the packet's own.
    return packets_.empty() ||
           fixed_length_ + length_ + quoted.size() + 16 <= MaxCommandLength();
  }

  void Add(const PacketNames& names) {
    std::string quoted;
    if (QuoteForInterpreter(names.work, &quoted)) length_ += quoted.size() + 16;
    packets_.push_back(names);
  }

  PacketOutcome Flush() {
    ReadyPackets packets;
    packets.swap(packets_);
    length_ = 0;
    if (packets.empty()) return PacketOutcome::kGoOn;
    return packer_->Add(packets);
  }

  // Leaves the waiting packets as they were found.
  void Abandon() {
    packer_->PutBack(packets_);
    packets_.clear();
  }

 private:
  DestinationPacker* packer_;
  ReadyPackets packets_;
  std::size_t fixed_length_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

// A packet that cannot be added is logged where it stands in the list: the
// packets before it are added (and logged) first.
void PackInBatches(DestinationPacker* packer) {
  Batch batch(packer);
  for (const std::string& path : packer->packets()) {
    if (InterruptRequested()) return batch.Abandon();
    const PacketNames names = NamesOf(path);
    if (!batch.Fits(names) && batch.Flush() == PacketOutcome::kStop) return;
    if (InterruptRequested()) return;
    const NotReady not_ready = MakeReady(names);
    if (not_ready.empty()) {
      batch.Add(names);
      continue;
    }
    if (batch.Flush() == PacketOutcome::kStop || InterruptRequested()) return;
    packer->LogNotReady(not_ready);
  }
  if (InterruptRequested()) return batch.Abandon();
  batch.Flush();
}

}  // namespace bundor
