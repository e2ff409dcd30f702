// The record of the folders an install made; see MadeFolderRecord.h.
#include "Tools/hotfix_setup/MadeFolderRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "Tools/hotfix_setup/PackagePath.h"
#include "platform/win/Utf8.h"

namespace hotfix {

namespace {

constexpr char kRecordName[] = ".hotfix-made-folders";

}  // namespace

MadeFolderRecord::MadeFolderRecord(const std::wstring& backupFolder)
    : m_path(NativePath(backupFolder) + "/" + kRecordName) {}

bool MadeFolderRecord::Write(const std::vector<std::wstring>& entries) const {
  std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
  for (const std::wstring& entry : entries) out << amwin::ToUtf8(entry) << '\n';
  out.close();
  return !out.fail() && chmod(m_path.c_str(), 0600) == 0;
}

std::vector<std::wstring> MadeFolderRecord::Read() const {
  std::vector<std::wstring> entries;
  std::ifstream in(m_path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) entries.push_back(amwin::FromUtf8(line));
  }
  // A deeper folder has the longer name: it goes before the one that holds it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  return entries;
}

}  // namespace hotfix
