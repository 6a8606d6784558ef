// What one durable barrier for a group of adds costs, done two ways: for
// N new files of SIZE bytes (a bundle's copy and a record each, written as
// PACK writes them) and a rename of each copy, either an fsync of every
// file and of the directory (batched fsyncs), or one syncfs of the file
// system. Prints milliseconds per group, median of the rounds.
//
//   barrier_cost DIRECTORY ROUNDS N SIZE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, data.data(), data.size()) ==
                  static_cast<ssize_t>(data.size());
  return ::close(fd) == 0 && ok;
}

bool SyncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool SyncFs(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

// One group: write, make durable, rename, make durable; milliseconds.
double Group(const std::string& dir, int n, const std::string& data,
             bool batched) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> files;
  for (int i = 0; i < n; ++i) {
    const std::string base = dir + "/" + std::to_string(i);
    if (!WriteFile(base + ".copy", data) || !WriteFile(base + ".rec", "r")) {
      std::exit(1);
    }
    files.push_back(base + ".copy");
    files.push_back(base + ".rec");
  }
  for (int barrier = 0; barrier < 2; ++barrier) {
    if (barrier == 1) {
      for (int i = 0; i < n; ++i) {
        const std::string base = dir + "/" + std::to_string(i);
        if (::rename((base + ".copy").c_str(), (base + ".bundle").c_str())) {
          std::exit(1);
        }
      }
      files.clear();
    }
    bool ok = true;
    if (batched) {
      for (const std::string& file : files) ok = SyncPath(file) && ok;
      ok = SyncPath(dir) && ok;
    } else {
      ok = SyncFs(dir);
    }
    if (!ok) std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    const std::string base = dir + "/" + std::to_string(i);
    ::unlink((base + ".bundle").c_str());
    ::unlink((base + ".rec").c_str());
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DIRECTORY ROUNDS N SIZE\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = std::atoi(argv[2]);
  const int n = std::atoi(argv[3]);
  const std::string data(std::atoi(argv[4]), 'x');
  std::vector<double> batched, syncfs;
  for (int round = 0; round < rounds; ++round) {
    batched.push_back(Group(dir, n, data, true));
    syncfs.push_back(Group(dir, n, data, false));
  }
  std::printf("%d files of %zu bytes: batched fsyncs %.1f ms, syncfs %.1f ms\n",
              n, data.size(), Median(batched), Median(syncfs));
  return 0;
}
