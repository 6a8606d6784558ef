// tinyarc: a small archiver for tests, in plain standard C++ so that it
// builds for every platform the program does.
//
//   tinyarc a <archive> <file>      adds the file (stored, under its own name
//                                   without directories); creates the archive
//   tinyarc e <archive> <pattern>   extracts the members whose names fit the
//                                   pattern (* and ?, any case) into the
//                                   current directory
//   tinyarc fail <n>                exits with code n
//   tinyarc hold <file>             keeps the file open for reading and
//                                   writing, says "held" on standard output
//                                   once it is, and ends when standard input
//                                   ends
//
// An archive is the signature "TINYARC1" at offset 0 followed by members:
// the name length (4 bytes, little-endian), the name, the data length
// (8 bytes, little-endian) and the data.
//
// Exit codes: 0 done, 1 usage, 2 an archive or file that cannot be opened,
// 3 not an archive or a damaged one, 4 a write that failed, 5 no member fit
// the pattern.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kSignature[] = "TINYARC1";
constexpr size_t kSignatureSize = sizeof kSignature - 1;

enum ExitCode {
  kOk = 0,
  kUsage = 1,
  kCannotOpen = 2,
  kDamaged = 3,
  kWriteFailed = 4,
  kNothingFits = 5,
};

char Fold(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// * and ? against a name, ignoring the case of a to z.
bool Fits(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (Fits(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*pattern != '?' && Fold(*pattern) != Fold(*name)) return false;
  return Fits(pattern + 1, name + 1);
}

// The name without its directories, for either separator.
std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ReadWhole(const std::string& path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
  return !in.bad();
}

void PutNumber(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

bool GetNumber(const std::string& in, size_t* at, int bytes, uint64_t* value) {
  if (in.size() - *at < static_cast<size_t>(bytes)) return false;
  *value = 0;
  for (int i = 0; i < bytes; ++i) {
    *value |= uint64_t{static_cast<unsigned char>(in[*at + i])} << (8 * i);
  }
  *at += static_cast<size_t>(bytes);
  return true;
}

int Add(const std::string& archive, const std::string& file) {
  std::string data;
  if (!ReadWhole(file, &data)) return kCannotOpen;
  std::string existing;
  bool exists = ReadWhole(archive, &existing);
  if (exists && existing.compare(0, kSignatureSize, kSignature) != 0) {
    return kDamaged;
  }
  std::string member = exists ? "" : kSignature;
  std::string name = BaseName(file);
  PutNumber(&member, name.size(), 4);
  member += name;
  PutNumber(&member, data.size(), 8);
  member += data;
  std::ofstream out(archive, std::ios::binary | std::ios::app);
  out << member;
  out.flush();
  return out ? kOk : kWriteFailed;
}

struct Member {
  std::string name;
  std::string data;
};

// Splits a whole archive into its members; false when it is none or damaged.
bool ParseArchive(const std::string& in, std::vector<Member>* members) {
  if (in.compare(0, kSignatureSize, kSignature) != 0) return false;
  size_t at = kSignatureSize;
  while (at < in.size()) {
    uint64_t name_size = 0;
    uint64_t data_size = 0;
    Member member;
    if (!GetNumber(in, &at, 4, &name_size) || in.size() - at < name_size) {
      return false;
    }
    member.name = in.substr(at, name_size);
    at += name_size;
    if (!GetNumber(in, &at, 8, &data_size) || in.size() - at < data_size) {
      return false;
    }
    member.data = in.substr(at, data_size);
    at += data_size;
    members->push_back(member);
  }
  return true;
}

int Extract(const std::string& archive, const std::string& pattern) {
  std::string whole;
  if (!ReadWhole(archive, &whole)) return kCannotOpen;
  std::vector<Member> members;
  if (!ParseArchive(whole, &members)) return kDamaged;
  int found = 0;
  for (const Member& member : members) {
    // A member name is only ever written into the current directory.
    if (member.name.empty() || BaseName(member.name) != member.name ||
        member.name == "." || member.name == "..") {
      return kDamaged;
    }
    if (!Fits(pattern.c_str(), member.name.c_str())) continue;
    std::ofstream out(member.name, std::ios::binary | std::ios::trunc);
    out << member.data;
    out.flush();
    if (!out) return kWriteFailed;
    ++found;
  }
  return found > 0 ? kOk : kNothingFits;
}

int Hold(const std::string& file) {
  std::fstream held(file, std::ios::in | std::ios::out | std::ios::binary);
  if (!held) return kCannotOpen;
  std::cout << "held" << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return kOk;
}

int Usage() {
  std::cerr << "usage: tinyarc a <archive> <file> | e <archive> <pattern> | "
               "fail <n> | hold <file>\n";
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "fail") {
    return static_cast<int>(std::strtol(args[1].c_str(), nullptr, 10));
  }
  if (args.size() == 2 && args[0] == "hold") return Hold(args[1]);
  if (args.size() != 3) return Usage();
  if (args[0] == "a") return Add(args[1], args[2]);
  if (args[0] == "e") return Extract(args[1], args[2]);
  return Usage();
}
