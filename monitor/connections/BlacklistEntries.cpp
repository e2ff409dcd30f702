// The blacklist working copy and its import.
#include "monitor/connections/BlacklistEntries.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/ListFile.h"
#include "platform/win/NameChars.h"

// CString lowering makes "Spam.Example" and "spam.example" one entry.
std::wstring BlacklistEntries::Key(const CString& address) {
  CString key(address);
  key.MakeLower();
  return key.GetStdString();
}

void BlacklistEntries::Load(const std::vector<BlackListedDomain>& domains,
                            const std::vector<BlackListExclusion>& exclusions) {
  m_domains.clear();
  for (const BlackListedDomain& entry : domains) {
    // The stored domain is the key itself, so the lower-cased text is what the page writes back.
    std::wstring key = Key(entry.getDomain().c_str());
    m_domains[key] = BlackListedDomain(key, entry.getComment());
  }
  m_exclusions = exclusions;
}

bool BlacklistEntries::Contains(const CString& address) const { return m_domains.count(Key(address)) != 0; }

bool BlacklistEntries::Add(const CString& address, const CString& comment) {
  std::wstring key = Key(address);
  if (m_domains.count(key) != 0) {
    return false;
  }
  m_domains.emplace(key, BlackListedDomain(key, comment.GetStdString()));
  return true;
}

// Changing only the case or the comment keeps the same key and passes. Taking a key held by
// another entry is refused before anything is erased.
bool BlacklistEntries::Edit(const CString& oldKey, const CString& address, const CString& comment) {
  std::wstring key = Key(address);
  std::wstring old = Key(oldKey);
  if (key != old && m_domains.count(key) != 0) {
    return false;
  }
  m_domains.erase(old);
  m_domains[key] = BlackListedDomain(key, comment.GetStdString());
  return true;
}

bool BlacklistEntries::Remove(const CString& key) { return m_domains.erase(Key(key)) != 0; }

std::vector<BlackListedDomain> BlacklistEntries::Domains() const {
  std::vector<BlackListedDomain> out;
  out.reserve(m_domains.size());
  for (const auto& [key, entry] : m_domains) {
    out.push_back(entry);
  }
  return out;
}

namespace {

// A line's three fields, trimmed, as views into the line.
struct LineFields {
  std::wstring_view type;
  std::wstring_view address;
  std::wstring_view comment;
};

bool IsBlank(wchar_t c) { return namechars::IsBlank(c); }

std::wstring_view Trimmed(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsIPv4PrefixText(std::wstring_view text) {
  if (text.empty() || text.size() > 15 || text.back() == L'.') {
    return false;
  }
  int groups = 0;
  for (size_t pos = 0;;) {
    const size_t dot = text.find(L'.', pos);
    const std::wstring_view group = text.substr(pos, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - pos);
    if (group.empty() || group.size() > 3 || !std::all_of(group.begin(), group.end(), iswdigit) || ++groups > 4) {
      return false;
    }
    int value = 0;
    for (wchar_t digit : group) value = value * 10 + (digit - L'0');
    if (value > 255 || (groups == 1 && value == 0)) {
      return false;
    }
    if (dot == std::wstring_view::npos) {
      return true;
    }
    pos = dot + 1;
  }
}

// Exactly two semicolons, a type 0 to 3, an address without "<", ">" or an "@" at either end, and for type 3
// an IPv4 prefix. Views only: an import of many lines allocates nothing here.
bool SplitLine(std::wstring_view line, LineFields& fields) {
  const size_t first = line.find(L';');
  // The second search runs only when a first semicolon was found. A third semicolon anywhere makes
  // the line fail.
  const size_t second = first == std::wstring_view::npos ? first : line.find(L';', first + 1);
  if (second == std::wstring_view::npos || line.find(L';', second + 1) != std::wstring_view::npos) {
    return false;
  }
  fields.type = Trimmed(line.substr(0, first));
  fields.address = Trimmed(line.substr(first + 1, second - first - 1));
  fields.comment = Trimmed(line.substr(second + 1));
  const std::wstring_view address = fields.address;
  if (address.empty() || address.find_first_of(L"<>") != std::wstring_view::npos || address.front() == L'@' ||
      address.back() == L'@') {
    return false;
  }
  // Only type 3 is checked for an IPv4 prefix; any other type text passes here, and
  // IsBlacklistType sorts it later.
  return fields.type != L"3" || IsIPv4PrefixText(address);
}

// Types "0", "1" and "3" enter the blacklist; any other type is an exclusion.
bool IsBlacklistType(std::wstring_view type) { return type == L"0" || type == L"1" || type == L"3"; }

// The key of an address: lower-cased as CString lowers it (ASCII at once, other letters through it).
std::wstring LowerKey(std::wstring_view address) {
  // ASCII letters are lowered directly and other characters above 0x7F go through CString one at a
  // time, so the result matches Key without building a CString for the whole address.
  std::wstring key(address);
  for (wchar_t& c : key) {
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    } else if (c >= 0x80) {
      CString one(c);
      c = one.MakeLower()[0];
    }
  }
  return key;
}

}  // namespace

bool BlacklistEntries::IsIPv4Prefix(const CString& address) { return IsIPv4PrefixText(address.GetStdString()); }

bool BlacklistEntries::ParseLine(const CString& line, CString& type, CString& address, CString& comment) {
  LineFields fields;
  if (!SplitLine(line.GetStdString(), fields)) {
    return false;
  }
  type = CString(std::wstring(fields.type).c_str());
  address = CString(std::wstring(fields.address).c_str());
  comment = CString(std::wstring(fields.comment).c_str());
  return true;
}

// The lines are not trimmed here. A line of blanks alone has no semicolons and so stops the
// import.
bool BlacklistEntries::Import(const std::vector<CString>& lines, ImportDuplicateAnswer& answer, CString* badLine) {
  // A bad line stops the import; what the lines before it added or replaced stays.
  for (const CString& line : lines) {
    if (line.IsEmpty()) {
      continue;
    }
    LineFields fields;
    if (!SplitLine(line.GetStdString(), fields)) {
      if (badLine != nullptr) {
        *badLine = line;
      }
      return false;
    }
    if (!IsBlacklistType(fields.type)) {
      // Exclusions are compared by their exact text, without lowering, and each new one is added
      // once, for both sender and recipient.
      auto same = [&](const BlackListExclusion& e) { return e.getAddress() == fields.address; };
      if (std::none_of(m_exclusions.begin(), m_exclusions.end(), same)) {
        m_exclusions.emplace_back(std::wstring(fields.address), BlackListExclusion::BOTH);
      }
      continue;
    }
    std::wstring key = LowerKey(fields.address);
    // One lower_bound serves both the duplicate lookup and the insertion hint.
    auto at = m_domains.lower_bound(key);
    if (at != m_domains.end() && at->first == key) {
      CString question;
      // The question is built from a string resource formatted with the lower-cased key.
      question.Format(LoadResString(61502), key.c_str());
      if (answer.Replace(question)) {
        // A replacement keeps the key and takes the new line's comment.
        at->second = BlackListedDomain(key, std::wstring(fields.comment));
      }
      continue;
    }
    BlackListedDomain entry(key, std::wstring(fields.comment));
    m_domains.emplace_hint(at, std::move(key), std::move(entry));
  }
  // With no lines at all, badLine is cleared and false is returned. A file of empty lines only
  // still returns true.
  if (lines.empty() && badLine != nullptr) {
    badLine->Empty();
  }
  return !lines.empty();  // a file without a single line end is no import
}
