// What the file system itself charges as a directory fills: creates COUNT
// files of a packet's size in a fresh directory, then looks up and removes
// each one in a scattered order, as PACK does with the packets it has
// bundled, and prints the microseconds per file.
//
//   dir_cost DIRECTORY COUNT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string NameOf(const std::string& dir, long i) {
  char name[32];
  std::snprintf(name, sizeof name, "/%08lx.pkt", i + 1);
  return dir + name;
}

bool CreateFiles(const std::string& dir, long count) {
  static const char kBytes[863] = {};
  for (long i = 0; i < count; ++i) {
    int fd = ::open(NameOf(dir, i).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, kBytes, sizeof kBytes) == sizeof kBytes;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dir_cost DIRECTORY COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long count = std::atol(argv[2]);
  if (count <= 0 || ::mkdir(dir.c_str(), 0755) != 0 ||
      !CreateFiles(dir, count)) {
    std::fprintf(stderr, "dir_cost: cannot prepare %s\n", dir.c_str());
    return 1;
  }
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  struct stat st;
  for (long i = 0; i < count; ++i) {
    // A stride prime to the counts used here visits every file once.
    const std::string name = NameOf(dir, (i * 7919) % count);
    if (::lstat(name.c_str(), &st) != 0 || ::unlink(name.c_str()) != 0) {
      std::fprintf(stderr, "dir_cost: %s vanished\n", name.c_str());
      return 1;
    }
  }
  const auto end = std::chrono::steady_clock::now();
  ::rmdir(dir.c_str());
  std::printf(
      "%.1f\n",
      std::chrono::duration<double, std::micro>(end - start).count() / count);
  return 0;
}
