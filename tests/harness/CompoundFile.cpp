// Making compound files with libgsf's tool.
#include "tests/harness/CompoundFile.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "tests/harness/ChildProcess.h"

namespace harness {

namespace fs = std::filesystem;

// Entries are written under work/<name>.src, and that tree is removed first so files left by an
// earlier call with other entries do not end up in the new compound file.
std::string MakeCompoundFile(const std::string& work, const std::string& name,
                             const std::map<std::string, std::string>& entries) {
  const fs::path source = fs::path(work) / (name + ".src");
  fs::remove_all(source);
  std::set<std::string> top;
  for (const auto& [entry, content] : entries) {
    const fs::path path = source / entry;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    // The tool gets only the top-level items of the tree; the set holds each once, so "dir/a" and
    // "dir/b" give the single argument ".../dir", and an entry without '/' gives its own path
    // because substr(0, npos) keeps the whole name.
    top.insert((source / entry.substr(0, entry.find('/'))).string());
  }
  const std::string out = (fs::path(work) / name).string();
  SpawnOptions options;
  options.argv = {"/usr/bin/gsf", "createole", out};
  options.argv.insert(options.argv.end(), top.begin(), top.end());
  std::string output;
  // A non-zero exit status throws with the tool's collected output in the message.
  if (RunProgram(options, output, std::chrono::seconds(30)) != 0) {
    throw std::runtime_error("gsf createole failed: " + output);
  }
  return out;
}

std::string CraftedCompoundFile(const std::string& damage) {
  const uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
  // The 512-byte header comes first, so sector n starts at byte 512 * (n + 1): the FAT (sector 0)
  // at 512 and the directory (sector 1) at 1024.
  std::string file(512, '\0');
  // Values are stored little-endian: put32(s, 0, 0x11223344) writes 44 33 22 11.
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  std::memcpy(file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put16(file, 24, 0x3E);
  put16(file, 26, 3);
  put16(file, 28, 0xFFFE);
  put16(file, 30, 9);
  put16(file, 32, 6);
  put32(file, 44, 1);  // FAT sectors
  put32(file, 48, 1);  // first directory sector
  put32(file, 56, 4096);
  put32(file, 60, kEnd);
  put32(file, 68, kEnd);
  put32(file, 76, 0);  // DIFAT[0]: the FAT is sector 0
  for (int i = 1; i < 109; ++i) put32(file, 76 + 4 * i, kFree);
  // The second header slot names sector 5 while the FAT sector count at offset 44 stays 1.
  if (damage == "stray table slot") put32(file, 76 + 4, 5);
  std::string fat(512, '\0');
  for (int i = 0; i < 128; ++i) put32(fat, 4 * i, kFree);
  put32(fat, 0, kFatSector);
  // Slot 1 chains the directory: it normally ends after one sector, and "directory chain loop"
  // points sector 1 at itself.
  put32(fat, 4, damage == "directory chain loop" ? 1 : kEnd);
  // The stream's chain runs 2→3→…→10: for i = 0..7 slot 2 + i holds 3 + i, and i = 8 puts the end
  // mark in slot 10.
  for (int i = 0; i < 9; ++i) put32(fat, 4 * (2 + i), i < 8 ? 3 + i : kEnd);
  // Slot 6 pointing back to 3 turns the chain into the loop 3→4→5→6→3.
  if (damage == "stream chain loop") put32(fat, 4 * 6, 3);
  std::string directory(512, '\0');
  auto entry = [&](int index, const std::u16string& name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                   uint32_t size) {
    // Each directory entry takes 128 bytes; the name is UTF-16LE and its stored length counts
    // bytes including the terminator, e.g. "Root Entry" gives 2 * 11 = 22.
    const size_t at = 128 * index;
    for (size_t i = 0; i < name.size(); ++i) put16(directory, at + 2 * i, name[i]);
    put16(directory, at + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
    directory[at + 66] = static_cast<char>(type);
    directory[at + 67] = 1;
    put32(directory, at + 68, kNone);
    put32(directory, at + 72, right);
    put32(directory, at + 76, child);
    put32(directory, at + 116, start);
    put32(directory, at + 120, size);
  };
  // Only entries 0 and 1 are filled; the rest of the sector stays zero.
  entry(0, u"Root Entry", 5, damage == "root has a sibling" ? 1 : kNone, damage == "root is its own child" ? 0 : 1,
        kEnd, 0);
  // "directory cycle" makes WordDocument its own right sibling; "sector past the end" starts it at
  // sector 60 while the file ends after sector 10.
  entry(1, u"WordDocument", 2, damage == "directory cycle" ? 1 : kNone, kNone, damage == "sector past the end" ? 60 : 2,
        9 * 512);
  file += fat + directory;
  // Stream sector 2 + i is filled with byte 0x20 + 2i, so sector 2 holds 0x20 and sector 10 holds
  // 0x30; the file is 12 * 512 = 6144 bytes.
  for (int i = 0; i < 9; ++i) file += std::string(512, static_cast<char>(0x20 + 2 * i));
  return file;
}

void SetRootClassId(const std::string& path, const std::string& clsid) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string rootName("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20);
  // The first UTF-16LE "Root Entry" in the file is taken as the root entry, whose class ID lies 80
  // bytes past the name's start; a 38-character clsid is braces around the 36-character text form.
  const size_t at = bytes.find(rootName);
  if (at == std::string::npos || clsid.size() != 38) throw std::runtime_error("no root entry in " + path);
  // Text order to stored order: Data1..3 little-endian, Data4 as written.
  auto hex = [&clsid](size_t i) { return static_cast<char>(std::stoi(clsid.substr(i, 2), nullptr, 16)); };
  // For "{11223344-5566-7788-99AA-BBCCDDEEFF00}", positions 7,5,3,1 give 44 33 22 11, then 12,10
  // give 66 55, 17,15 give 88 77, and 20 through 35 give 99 AA BB CC DD EE FF 00 in text order.
  const size_t order[16] = {7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 16; ++i) bytes[at + 80 + i] = hex(order[i]);
  // The whole buffer is written back from the start; the size is unchanged, so nothing stale
  // trails it.
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace harness
