// A private temporary folder, removed when done.
#include "tests/harness/TempFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace harness {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, which is
// why pattern must be writable; on failure the errno text goes into the exception.
TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder: " + std::string(std::strerror(errno)));
  }
  m_path = pattern;
}

TempFolder::~TempFolder() {
  // Removal errors go into ignored, so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void TempFolder::ChownTo(uid_t uid, gid_t gid) const {
  if (::chown(m_path.c_str(), uid, gid) != 0) {
    throw std::runtime_error("cannot hand " + m_path + " over: " + std::strerror(errno));
  }
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checking after close also catches errors raised when buffered data is flushed.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
  // The mode is narrowed to owner read and write only after the text is written.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string instead of an error.
  text << in.rdbuf();
  return text.str();
}

}  // namespace harness
