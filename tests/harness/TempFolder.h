// A private temporary folder for one server or test, removed with everything in it when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace harness {

class TempFolder {
 public:
  // Creates /tmp/<prefix>XXXXXX (mode 0700). Throws std::runtime_error when it cannot.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // Gives the folder (not its contents) to another user, for servers that drop privileges.
  void ChownTo(uid_t uid, gid_t gid) const;

 private:
  std::string m_path;
};

// Writes text to a file (mode 0600), throwing std::runtime_error on failure.
void WriteTextFile(const std::string& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace harness
