// Making compound files with libgsf's tool.
#include "tests/harness/CompoundFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "tests/harness/ChildProcess.h"

namespace harness {

namespace fs = std::filesystem;

std::string MakeCompoundFile(const std::string& work, const std::string& name,
                             const std::map<std::string, std::string>& entries) {
  const fs::path source = fs::path(work) / (name + ".src");
  fs::remove_all(source);
  std::set<std::string> top;
  for (const auto& [entry, content] : entries) {
    const fs::path path = source / entry;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    top.insert((source / entry.substr(0, entry.find('/'))).string());
  }
  const std::string out = (fs::path(work) / name).string();
  SpawnOptions options;
  options.argv = {"/usr/bin/gsf", "createole", out};
  options.argv.insert(options.argv.end(), top.begin(), top.end());
  std::string output;
  if (RunProgram(options, output, std::chrono::seconds(30)) != 0) {
    throw std::runtime_error("gsf createole failed: " + output);
  }
  return out;
}

void SetRootClassId(const std::string& path, const std::string& clsid) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string rootName("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20);
  const size_t at = bytes.find(rootName);
  if (at == std::string::npos || clsid.size() != 38) throw std::runtime_error("no root entry in " + path);
  // Text order to stored order: Data1..3 little-endian, Data4 as written.
  auto hex = [&clsid](size_t i) { return static_cast<char>(std::stoi(clsid.substr(i, 2), nullptr, 16)); };
  const size_t order[16] = {7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 16; ++i) bytes[at + 80 + i] = hex(order[i]);
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace harness
