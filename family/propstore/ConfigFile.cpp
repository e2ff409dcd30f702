// The text file form of a configuration.
#include "family/propstore/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <utility>

#include "family/propstore/DataStore.h"
#include "family/propstore/ValueText.h"
#include "platform/win/DurableFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"

using amwin::kobj::OwnedFd;

namespace {

// Configurations are small; anything near this is not one.
constexpr off_t kMaxFileSize = 256 * 1024 * 1024;

// Strips spaces, tabs and carriage returns from both ends, so CRLF files read like LF files; an
// all-blank line becomes empty and the caller skips it.
std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole trimmed line, brackets included, is compared with the section name, so callers pass
// names with their brackets, such as "[ConfigData]"; "[configdata]" also matches because case is
// ignored.
bool SameSection(std::string_view line, const CString& section) {
  std::wstring wide = amwin::FromUtf8(line);
  return CString(wide).CompareNoCase(section) == 0;
}

// The number must fill the whole text: from_chars takes no leading blanks, and "12x" fails because
// end stops before the 'x'.
bool ParseNumber(std::string_view text, LONG& number) {
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(text.data(), last, number);
  return !text.empty() && ec == std::errc() && end == last;
}

// nLine is 1-based and counts every physical line, blank and comment lines included.
CString LineError(size_t nLine, const std::string& what) {
  return CString(amwin::FromUtf8("line " + std::to_string(nLine) + ": " + what));
}

// The last '=' splits the line, so a quoted name may itself hold '=': in "a=b" = 3 the name part
// is the quoted "a=b" and the number 3. Names must be unique across the map section, compared
// exactly, case included.
bool ParseMapLine(std::string_view line, ConfigContent& content, std::set<std::wstring>& names, std::string& error) {
  size_t eq = line.rfind('=');
  if (eq == std::string_view::npos) {
    error = "a map line must be \"name\" = number";
    return false;
  }
  std::string_view namePart = Trim(line.substr(0, eq));
  LONG number = 0;
  if (!ParseNumber(Trim(line.substr(eq + 1)), number)) {
    error = "the node number is not a number";
    return false;
  }
  CString name;
  if (!namePart.empty() && namePart.front() == '"') {
    if (!valuetext::UnquoteString(namePart, name)) {
      error = "badly quoted node name";
      return false;
    }
  } else {
    name = CString(amwin::FromUtf8(namePart));
  }
  if (name.IsEmpty() || !names.insert(name.GetStdString()).second) {
    error = name.IsEmpty() ? "empty node name" : "node name mapped twice";
    return false;
  }
  content.map.push_back(ConfigMapEntry{name, number});
  return true;
}

// tokens[0] is the key, tokens[1] the type name, and each further token one item, decoded in order
// into a fresh value; with exactly two tokens the value has no items. A key the node already holds
// is refused rather than overwritten.
bool ParseValueLine(const std::vector<std::string>& tokens, DataStore& node, std::string& error) {
  CString key;
  if (tokens.size() < 2) {
    error = "a value line must be \"key\" type items...";
    return false;
  }
  if (tokens[0].front() != '"') {
    key = CString(amwin::FromUtf8(tokens[0]));
  } else if (!valuetext::UnquoteString(tokens[0], key)) {
    error = "badly quoted key";
    return false;
  }
  IDataStoreData::DataType type = valuetext::TypeFromName(tokens[1]);
  if (type == IDataStoreData::dtNone) {
    error = "unknown type " + tokens[1];
    return false;
  }
  if (node.GetDataType(key) != IDataStoreData::dtNone) {
    error = "key given twice in one node";
    return false;
  }
  auto value = std::make_unique<IDataStoreData>(type);
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (!valuetext::DecodeItem(*value, tokens[i], error)) {
      return false;
    }
  }
  return node.SetValue(key, std::move(value));
}

}  // namespace

// Map lines are parsed only in the map section and value lines only in the data section; lines of
// other sections are skipped. All results go into a local ConfigContent that is moved to out only
// at the end, so out is untouched on any failure. A data section may appear more than once, but
// node numbers must stay unique across all of them.
bool ParseConfigText(std::string_view text, const CString& dataSection, const CString& mapSection,
                     ConfigContent& out, CString& error) {
  if (dataSection.CompareNoCase(mapSection) == 0) {
    error = L"the data section and the map section must differ";
    return false;
  }
  // The prefix is dropped before the first line is split, so that line can still be a section
  // header or a comment.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  enum { kOther, kData, kMap } where = kOther;
  ConfigContent content;
  std::set<std::wstring> names;
  DataStore* pNode = nullptr;
  bool bSawData = false;
  std::vector<std::string> tokens;
  std::string why;
  size_t nLine = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++nLine;
    if (line.empty() || line.front() == '#') {
      continue;
    }
    // Any header, even one of an ignored section, clears pNode, so values after a new data header
    // need their own node line.
    if (line.front() == '[') {
      where = SameSection(line, dataSection) ? kData : SameSection(line, mapSection) ? kMap : kOther;
      bSawData = bSawData || where == kData;
      pNode = nullptr;
      continue;
    }
    if (where == kMap && !ParseMapLine(line, content, names, why)) {
      error = LineError(nLine, why);
      return false;
    }
    if (where != kData) {
      continue;
    }
    if (!valuetext::SplitTokens(line, tokens, why)) {
      error = LineError(nLine, why);
      return false;
    }
    // tokens[0] still holds its quotes here, so only a bare node starts a node line; a key written
    // as the quoted "node" stays a value.
    if (tokens[0] == "node") {
      LONG number = 0;
      if (tokens.size() != 2 || !ParseNumber(tokens[1], number)) {
        error = LineError(nLine, "a node line must be: node <number>");
        return false;
      }
      auto [it, bNew] = content.nodes.emplace(number, std::make_unique<DataStore>());
      if (!bNew) {
        error = LineError(nLine, "node " + tokens[1] + " given twice");
        return false;
      }
      pNode = static_cast<DataStore*>(it->second.get());
      continue;
    }
    if (pNode == nullptr) {
      error = LineError(nLine, "a value before the first node line");
      return false;
    }
    if (!ParseValueLine(tokens, *pNode, why)) {
      error = LineError(nLine, why);
      return false;
    }
  }
  // A text whose headers never match dataSection is refused rather than loaded as empty.
  if (!bSawData) {
    error = CString(L"no section ") + dataSection;
    return false;
  }
  out = std::move(content);
  return true;
}

// Writes the map section, then the data section with nodes in ascending number; before each node,
// a comment line names every map entry with that number. Section names are written as given,
// brackets included.
bool FormatConfigText(const CString& dataSection, const CString& mapSection, const ConfigContent& in,
                      std::string& text, CString& error) {
  if (dataSection.CompareNoCase(mapSection) == 0) {
    error = L"the data section and the map section must differ";
    return false;
  }
  std::string out = "# Configuration store export (UTF-8).\n";
  out += amwin::ToUtf8(mapSection.GetStdString()) + "\n";
  for (const ConfigMapEntry& entry : in.map) {
    out += valuetext::QuoteString(entry.name) + " = " + std::to_string(entry.number) + "\n";
  }
  out += "\n" + amwin::ToUtf8(dataSection.GetStdString()) + "\n";
  std::string token;
  for (const auto& [number, pNode] : in.nodes) {
    for (const ConfigMapEntry& entry : in.map) {
      if (entry.number == number) {
        out += "# " + valuetext::QuoteString(entry.name) + "\n";
      }
    }
    out += "node " + std::to_string(number) + "\n";
    CString key;
    IDataStoreData* pValue = nullptr;
    for (int i = 0; pNode->EnumData(i, key, pValue); ++i) {
      out += valuetext::QuoteString(key) + " " + valuetext::TypeName(pValue->GetType());
      for (int j = 0; j < pValue->GetCount(); ++j) {
        if (!valuetext::EncodeItem(*pValue, j, token)) {
          error = CString(L"the object under ") + key + L" cannot be serialised";
          return false;
        }
        out += " " + token;
      }
      out += "\n";
    }
  }
  text = std::move(out);
  return true;
}

// The size is checked from fstat and again while reading, since the file can grow in between;
// S_ISREG refuses directories, pipes and devices. A read interrupted by a signal is retried.
bool ReadConfigFile(const std::string& path, const CString& dataSection, const CString& mapSection,
                    ConfigContent& out, CString& error) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
    error = CString(amwin::FromUtf8("cannot open " + path + ": " + std::strerror(errno)));
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    error = CString(amwin::FromUtf8(path + " is not a configuration file"));
    return false;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = CString(amwin::FromUtf8("cannot read " + path + ": " + std::strerror(errno)));
      return false;
    }
    if (n == 0) {
      break;
    }
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > static_cast<size_t>(kMaxFileSize)) {
      error = CString(amwin::FromUtf8(path + " is not a configuration file"));
      return false;
    }
  }
  return ParseConfigText(text, dataSection, mapSection, out, error);
}

// The text is formatted in full before any file is created, so an object that cannot be serialised
// leaves the disk untouched; Write runs only after Create succeeded, Commit only after Write.
bool WriteConfigFile(const std::string& path, const CString& dataSection, const CString& mapSection,
                     const ConfigContent& in, CString& error) {
  std::string text;
  if (!FormatConfigText(dataSection, mapSection, in, text, error)) {
    return false;
  }
  amwin::DurableFileOptions options;
  options.temp = path + ".XXXXXX";
  options.mode = amwin::kPrivateFileMode;  // a new file: read by the folder's group (the service's in data/)
  options.keepTargetMode = true;           // keep the administrator's permissions
  amwin::DurableFile file(path, std::move(options));
  amwin::DurableResult result = file.Create();
  if (!result.Ok()) {
    error = CString(amwin::FromUtf8("cannot create a file beside " + path + ": " + std::strerror(result.error)));
    return false;
  }
  result = file.Write(text);
  if (result.Ok()) {
    result = file.Commit();
  }
  // The folder's sync is the last step: the file is replaced whether or not it succeeded.
  if (!result.Replaced()) {
    error = CString(amwin::FromUtf8("cannot write " + path + ": " + std::strerror(result.error)));
    return false;
  }
  return true;
}

// Device and inode change when a rename replaces the file; size and the nanosecond modification
// time catch a rewrite in place. A file that cannot be examined gives the empty string.
std::string ConfigFileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return {};
  }
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}
