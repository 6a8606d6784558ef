// What putting a bundle on disk costs before its packet is erased: for
// bundles of several sizes, the update PACK makes for every packet (copy
// the bundle beside it, append a packet's worth of bytes as the archiver
// would, rename the copy over the bundle), once without and once with the
// fsync of the copy and of the directory. Prints milliseconds per update.
//
//   sync_cost DIRECTORY REPETITIONS SIZE_KIB...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kPacketBytes = 2048;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> buffer(1 << 16);
  for (ssize_t got;
       ok && (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
    ok = WriteAll(out, buffer.data(), static_cast<size_t>(got));
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

bool Sync(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// One update; false on any failure.
bool Update(const std::string& dir, bool sync) {
  const std::string bundle = dir + "/bundle.mo0";
  const std::string copy = dir + "/.bundle.mo0.1.tmp";
  if (!CopyFile(bundle, copy)) return false;
  static const std::vector<char> packet(kPacketBytes, 'p');
  int fd = ::open(copy.c_str(), O_WRONLY | O_APPEND);
  bool ok = fd >= 0 && WriteAll(fd, packet.data(), packet.size());
  if (fd >= 0) ::close(fd);
  if (ok && sync) ok = Sync(copy, O_RDONLY);
  if (ok) ok = ::rename(copy.c_str(), bundle.c_str()) == 0;
  if (ok && sync) ok = Sync(dir, O_RDONLY | O_DIRECTORY);
  return ok;
}

// Milliseconds per update, the median of `reps` updates.
double Measure(const std::string& dir, long kib, bool sync, int reps) {
  const std::string bundle = dir + "/bundle.mo0";
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    if (i % 16 == 0) {  // keep the bundle at its size
      int fd = ::open(bundle.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      std::vector<char> bytes(static_cast<size_t>(kib) * 1024, 'b');
      if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size())) return -1;
      ::close(fd);
      ::sync();
    }
    auto start = std::chrono::steady_clock::now();
    if (!Update(dir, sync)) return -1;
    std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: sync_cost DIRECTORY REPETITIONS SIZE_KIB...\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int reps = std::atoi(argv[2]);
  std::printf(
      "| bundle | without fsync, ms | with fsync of file and directory, ms "
      "|\n");
  std::printf("|---|---|---|\n");
  for (int i = 3; i < argc; ++i) {
    const long kib = std::atol(argv[i]);
    const double plain = Measure(dir, kib, false, reps);
    const double synced = Measure(dir, kib, true, reps);
    if (plain < 0 || synced < 0) {
      std::perror("sync_cost");
      return 1;
    }
    std::printf("| %ld KiB | %.2f | %.2f |\n", kib, plain, synced);
  }
  return 0;
}
