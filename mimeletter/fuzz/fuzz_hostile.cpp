// Hostile structure under a small decomposition budget: the input chooses how deep message/rfc822 parts nest,
// the archive format the rest is packed in (ZIP, tar with gzip or xz, a single gzip file, or the bytes as they
// are) and its members (split at "\n--\n"); the archive is attached in base64 inside the innermost message. The
// message, under a GUID-style name, is demimed and checked: nothing crashes, nothing lies outside the work
// folder, and the bytes on disk stay within the budget plus the message's own parts.
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/IAttachment.h"
#include "platform/afx/CFileException.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Written into the registry as MaxBytesToDecompress, and also the excess allowed by the final size
// check.
constexpr uint64_t kBudgetBytes = 1000000;
std::string g_root;

// Splits at each "\n--\n", making at most 64 splits, after which the remainder is one member, so
// there are at most 65 members. For example, "a\n--\nb" gives {"a","b"}, and text with no
// separator gives a single member.
std::vector<std::string> Members(const std::string& rest) {
  std::vector<std::string> members;
  size_t start = 0;
  for (size_t at; (at = rest.find("\n--\n", start)) != std::string::npos && members.size() < 64; start = at + 4) {
    members.push_back(rest.substr(start, at - start));
  }
  members.push_back(rest.substr(start));
  return members;
}

// The members packed by libarchive in the chosen format; the bytes themselves for format 4 and above.
std::string Pack(int format, const std::vector<std::string>& members, const std::string& raw) {
  // Format 4 attaches the bytes unchanged. Format 0 is ZIP, 3 is a single gzip file and 1 and 2
  // are tar, with the filters below.
  if (format >= 4) return raw;
  archive* a = archive_write_new();
  if (format == 0) archive_write_set_format_zip(a);
  else if (format == 3) archive_write_set_format_raw(a);
  else archive_write_set_format_pax_restricted(a);
  if (format == 1 || format == 3) archive_write_add_filter_gzip(a);
  if (format == 2) archive_write_add_filter_xz(a);
  // libarchive writes into this 1 MiB buffer, and `used` holds the number of bytes that went into
  // it, which is all that is returned.
  std::vector<char> out(1 << 20);
  size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  // The raw format carries one entry, so format 3 packs only the first member.
  for (size_t i = 0; i < members.size() && (format != 3 || i == 0); ++i) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, ("m" + std::to_string(i) + ".bin").c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(members[i].size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(a, entry);
    archive_write_data(a, members[i].data(), members[i].size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(out.data(), used);
}

// Standard base64 with '=' padding. A final group of two bytes gives three digits and one '='.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    // When i is 54, 111 and so on, 19 groups (76 characters) have been written, so a line break
    // follows.
    if (i % 57 == 54) out += "\r\n";
  }
  // The trailing CRLF puts the closing "--a--" boundary at the start of a line.
  return out + "\r\n";
}

// Depth 0 yields only the innermost message. Each level wraps the previous message as a
// message/rfc822 part under its own boundary "n<level>", so no two levels share a boundary.
std::string Message(int depth, const std::string& attachment) {
  std::string message = "Subject: inner\r\nContent-Type: multipart/mixed; boundary=\"a\"\r\n\r\n--a\r\n"
                        "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(attachment) + "--a--\r\n";
  for (int level = 0; level < depth; ++level) {
    const std::string b = "n" + std::to_string(level);
    message = "Subject: level\r\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
              "\r\nContent-Type: message/rfc822\r\n\r\n" + message + "\r\n--" + b + "--\r\n";
  }
  // The envelope lines a stored message begins with are added once, in front of the outermost
  // level.
  return "From <a@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <b@example.test>\r\n" + message;
}

// The error_code keeps a missing work folder (for example when parsing threw first) from throwing,
// and it counts as 0 bytes. Any symbolic link sets `outside`.
uint64_t FolderBytes(const std::string& folder, bool& outside) {
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.is_symlink()) outside = true;
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

}  // namespace

// Writes the limits into the registry file under AM_ROOT before any message is demimed. The byte
// budget is formatted as a hex dword.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char pattern[] = "/tmp/mimeletter-hostile-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  fs::create_directories(g_root + "/root/registry");
  FILE* reg = std::fopen((g_root + "/root/registry/registry.reg").c_str(), "w");
  if (reg == nullptr) std::abort();
  std::fprintf(reg, "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\n"
                    "\"MaxBytesToDecompress\"=dword:%08x\n\"MaxFilesToDecompress\"=dword:00000032\n"
                    "\"DecompressCpuSeconds\"=dword:00000002\n",
               static_cast<unsigned>(kBudgetBytes));
  std::fclose(reg);
  setenv("AM_ROOT", (g_root + "/root").c_str(), 1);
  std::atexit([] { fs::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At least two bytes are needed for the depth and format choices, and the cap keeps each run
  // small.
  if (size < 2 || size > 65536) return 0;
  // The low four bits give a depth of 0 to 15, and the second byte modulo 5 picks the format 0 to
  // 4.
  const int depth = data[0] & 0x0F;
  const int format = data[1] % 5;
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string text = Message(depth, Pack(format, Members(rest), rest));
  const std::string work = g_root + "/work";
  // Clears the previous run's work folder so the byte count sees only this message.
  fs::remove_all(work);
  const std::string file = g_root + "/3F2504E0-4F89-11D3-9A0C-0305E82C3301.msg";
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  // Parse failures thrown as these exceptions are ignored, and the disk checks below still run.
  try {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), CStringW(amwin::FromUtf8(work).c_str()), nullptr, 0, 0);
    for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      const std::string path = amwin::ToUtf8(part->GetFullPath().GetStdString());
      if (!path.empty() && path.rfind(work + "/", 0) != 0) {
        std::fprintf(stderr, "part file outside the work folder: %s\n", path.c_str());
        std::abort();
      }
    }
  } catch (const CZmlException&) {
  } catch (const CFileException&) {
  }
  bool outside = false;
  // Each level of nesting keeps the message below it as a part, decoded once more: the message's own parts.
  const uint64_t own = (static_cast<uint64_t>(depth) + 2) * 4 * text.size() + 65536;
  const uint64_t written = FolderBytes(work, outside);
  // Aborts on any link in the work folder or on more bytes than the budget plus the message's own
  // allowance.
  if (outside || written > kBudgetBytes + own) {
    std::fprintf(stderr, "%llu bytes written for a budget of %llu and %llu of the message's own\n",
                 static_cast<unsigned long long>(written), static_cast<unsigned long long>(kBudgetBytes),
                 static_cast<unsigned long long>(own));
    std::abort();
  }
  // Removes what this run wrote, so the next input starts without a work folder.
  fs::remove_all(work);
  return 0;
}
