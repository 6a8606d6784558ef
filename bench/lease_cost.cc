// What watching a bundle during its update costs PACK per add: what
// UpdateWatch does on POSIX (open the bundle, set the SIGIO handler, take a
// write lease, give it up, close, restore the handler), timed over many
// repetitions on one file. Prints microseconds per watch.
//
//   g++ -O2 -o lease_cost bench/lease_cost.cc && ./lease_cost DIR REPS
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void OnBreak(int) {}

bool Watch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct sigaction action = {}, previous;
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGIO, &action, &previous);
  const bool ok = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  ::sigaction(SIGIO, &previous, nullptr);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lease_cost DIR REPS\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/b09d72d7.mo0";
  const int reps = std::atoi(argv[2]);
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return 1;
  std::fputs("bundle", f);
  std::fclose(f);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) {
    if (!Watch(path)) {
      std::fprintf(stderr, "no lease here\n");
      return 1;
    }
  }
  const std::chrono::duration<double, std::micro> took =
      std::chrono::steady_clock::now() - start;
  std::printf("lease watch: %.2f us per add (%d adds)\n", took.count() / reps,
              reps);
  ::unlink(path.c_str());
  return 0;
}
