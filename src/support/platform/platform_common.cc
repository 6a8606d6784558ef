// The parts of the platform layer that every build shares: the packed date
// and time of directory entries, line ends, and the heap measure behind the
// leak report.
#include "support/platform/platform.h"

// Only the standard library here: every build shares this file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bundor {

PackedTimeFields DecodePackedTime(uint32_t packed) {
  PackedTimeFields fields;
  fields.year = static_cast<int>((packed >> 25) & 0x7F) + 1980;
  fields.month = static_cast<int>((packed >> 21) & 0x0F);
  fields.day = static_cast<int>((packed >> 16) & 0x1F);
  fields.hour = static_cast<int>((packed >> 11) & 0x1F);
  fields.minute = static_cast<int>((packed >> 5) & 0x3F);
  fields.second = static_cast<int>(packed & 0x1F) * 2;
  return fields;
}

namespace {

// Keeps a field inside its bit range so that one bad value cannot spill into
// its neighbours.
uint32_t Clamp(int value, int low, int high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t EncodePackedTime(const PackedTimeFields& fields) {
  return (Clamp(fields.year - 1980, 0, 127) << 25) |
         (Clamp(fields.month, 0, 15) << 21) | (Clamp(fields.day, 0, 31) << 16) |
         (Clamp(fields.hour, 0, 31) << 11) |
         (Clamp(fields.minute, 0, 63) << 5) | Clamp(fields.second / 2, 0, 31);
}

std::string WithLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

// The heap measure: every global allocation function is replaced by one that
// keeps the size of the block in a small header in front of it, so that the
// running total of the bytes the program holds is exact. The blocks come
// from malloc, so AddressSanitizer still sees every one of them.
namespace {

std::atomic<int64_t> g_heap_bytes{0};

// Sits directly in front of every block handed out.
struct BlockHeader {
  void* raw;    // what malloc returned
  size_t size;  // the bytes the caller asked for
};

// The distance from the start of the malloc block to the caller's block for
// the ordinary alignment; a multiple of max_align_t's alignment.
constexpr size_t kHeaderSpace =
    (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) /
    alignof(std::max_align_t) * alignof(std::max_align_t);

BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) -
                                        sizeof(BlockHeader));
}

// Allocates `size` bytes aligned to `alignment` (a power of two), or returns
// nullptr.
void* CountedAlloc(size_t size, size_t alignment) {
  if (alignment < alignof(std::max_align_t)) {
    alignment = alignof(std::max_align_t);
  }
  size_t extra = kHeaderSpace + alignment - alignof(std::max_align_t);
  if (size > SIZE_MAX - extra) return nullptr;
  char* raw = static_cast<char*>(std::malloc(size + extra));
  if (raw == nullptr) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kHeaderSpace;
  uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t{alignment} - 1);
  void* block = raw + (aligned - reinterpret_cast<uintptr_t>(raw));
  BlockHeader* header = HeaderOf(block);
  header->raw = raw;
  header->size = size;
  g_heap_bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return block;
}

void CountedFree(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  g_heap_bytes.fetch_sub(static_cast<int64_t>(header->size),
                         std::memory_order_relaxed);
  std::free(header->raw);
}

// The throwing form: asks the new-handler for memory until it gives up.
void* CountedAllocOrThrow(size_t size, size_t alignment) {
  for (;;) {
    void* block = CountedAlloc(size, alignment);
    if (block != nullptr) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* CountedAllocNoThrow(size_t size, size_t alignment) noexcept {
  try {
    return CountedAllocOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

constexpr size_t kPlain = alignof(std::max_align_t);

}  // namespace

int64_t HeapUsage() { return g_heap_bytes.load(std::memory_order_relaxed); }

}  // namespace bundor

// The replaced global allocation functions of C++17.
using bundor::CountedAllocNoThrow;
using bundor::CountedAllocOrThrow;
using bundor::CountedFree;
using bundor::kPlain;

void* operator new(size_t size) { return CountedAllocOrThrow(size, kPlain); }
void* operator new[](size_t size) { return CountedAllocOrThrow(size, kPlain); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(size, kPlain);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(size, kPlain);
}
void* operator new(size_t size, std::align_val_t align) {
  return CountedAllocOrThrow(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align) {
  return CountedAllocOrThrow(size, static_cast<size_t>(align));
}
void* operator new(size_t size, std::align_val_t align,
                   const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align,
                     const std::nothrow_t&) noexcept {
  return CountedAllocNoThrow(size, static_cast<size_t>(align));
}

void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, size_t) noexcept { CountedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete(void* block, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  CountedFree(block);
}
