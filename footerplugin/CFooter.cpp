// The footer rule's settings record and its storage in the rule's data store.
#include "footerplugin/CFooter.h"

#include <algorithm>
#include <limits>

#include "family/kyrldap/CLDAPProviderFactory.h"
#include "family/propstore/IDataStore.h"
#include "footerplugin/CFooterProfileSource.h"
#include "family/propstore/IDataStoreData.h"

namespace {

const wchar_t kKeyDomainName[] = L"DomainName";
const wchar_t kKeyAddAsBanner[] = L"AddAsBanner";
const wchar_t kKeyOverrideFooters[] = L"OverrideFooters";
const wchar_t kKeyLDAPEnabled[] = L"LDAPEnabled";
const wchar_t kKeyFooterText[] = L"FooterText";
const wchar_t kKeyLDAPServer[] = L"LDAPServer";
const wchar_t kKeyLDAPAttrib[] = L"LDAPAttrib";

// A text below this length is stored whole; a longer one in chunks of kChunkLength behind "NN:".
constexpr int kWholeTextLimit = 251;
// A full chunk holds "NN:" plus 247 characters, 250 in all, which is why a chunk of at least
// kFullChunkValue means more chunks follow.
constexpr int kChunkLength = 247;
constexpr int kFullChunkValue = 250;
// A query table cell is cut to this many characters when read.
constexpr int kMaxCellLength = 200;

// A missing key or a failed read gives 0; ReadString below gives an empty text in the same cases.
int ReadInt(const IDataStore& store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  int number = 0;
  if (store.GetData(key, value) && value != nullptr) value->ItemInt(0, number);
  return number;
}

CString ReadString(const IDataStore& store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  CString text;
  if (store.GetData(key, value) && value != nullptr) value->ItemString(0, text);
  return text;
}

// Items that fail to read are skipped, and the rest keep their stored order.
std::vector<CString> ReadStrings(const IDataStoreData& value) {
  std::vector<CString> texts;
  CString text;
  for (int i = 0; i < value.GetCount(); ++i) {
    if (value.ItemString(i, text)) texts.push_back(text);
  }
  return texts;
}

// The chunk number before the first ':'; chunks without a number sort after every numbered one, so
// more than 99 chunks (whose numbers grow a digit) still come back in the order they were written.
uint64_t ChunkNumber(const CString& chunk) {
  const int colon = chunk.Find(L':');
  // At most nine digits are accepted, so the number stays below 10^9 and cannot overflow; a
  // leading ':' or a longer prefix counts as unnumbered.
  if (colon <= 0 || colon > 9) return std::numeric_limits<uint64_t>::max();
  uint64_t number = 0;
  for (int i = 0; i < colon; ++i) {
    const wchar_t c = chunk[i];
    if (c < L'0' || c > L'9') return std::numeric_limits<uint64_t>::max();
    number = number * 10 + static_cast<uint64_t>(c - L'0');
  }
  return number;
}

bool ChunkBefore(const CString& a, const CString& b) {
  const uint64_t na = ChunkNumber(a);
  const uint64_t nb = ChunkNumber(b);
  if (na != nb) return na < nb;
  // Equal numbers fall back to comparing the texts, so the order is the same on every load.
  return a.Compare(b) < 0;
}

// Pads each number to two digits: row 3, column 2 gives "03:02:".
CString RowPrefix(int row, int column) {
  CString prefix;
  prefix.Format(L"%02d:%02d:", row, column);
  return prefix;
}

bool HasRowPrefix(const CString& cell, int row, int column) {
  const CString prefix = RowPrefix(row, column);
  return cell.GetLength() >= prefix.GetLength() && cell.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

// Needs ':' at positions 2 and 5 and at least one character after them; a row or column above 99
// shifts the colons out of place and fails this shape.
bool LooksLikeCell(const CString& text) { return text.GetLength() > 5 && text[2] == L':' && text[5] == L':'; }

// Lower-cases ASCII letters only: the locale is process-wide and the rule runs on the host's threads.
CString AsciiLower(const CString& text) {
  std::wstring lowered = text.GetStdString();
  for (wchar_t& c : lowered) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return CString(lowered.c_str());
}

}  // namespace

CFooter::CFooter() = default;

CFooter::~CFooter() = default;

// A null store returns 0 and leaves every setting as it was; the flags are rebuilt from nothing,
// so a flag whose key is missing ends up cleared.
int CFooter::Load(IDataStore* pStore) {
  if (pStore == nullptr) return 0;
  m_pDataStore = pStore;
  DomainName = ReadString(*pStore, kKeyDomainName);
  uint32_t flags = 0;
  if (ReadInt(*pStore, kKeyAddAsBanner) != 0) flags |= kAddAsBanner;
  if (ReadInt(*pStore, kKeyOverrideFooters) != 0) flags |= kOverrideFooters;
  if (ReadInt(*pStore, kKeyLDAPEnabled) != 0) flags |= kLDAPEnabled;
  m_dwFlags = flags;
  // The template (and so the HTML judgement) is taken again from the text loaded now.
  m_strFooterTemplate.Empty();
  return LoadFooterText();
}

// Stops at the first write that fails and returns 0; values written before it stay in the store.
int CFooter::Save(IDataStore* pStore) {
  if (pStore == nullptr) return 0;
  m_pDataStore = pStore;
  if (!pStore->SetData(kKeyDomainName, static_cast<LPCWSTR>(DomainName))) return 0;
  if (!pStore->SetData(kKeyAddAsBanner, IsAddAsBanner() ? 1 : 0)) return 0;
  if (!pStore->SetData(kKeyOverrideFooters, IsOverrideFooters() ? 1 : 0)) return 0;
  if (!pStore->SetData(kKeyLDAPEnabled, IsLDAPEnabled() ? 1 : 0)) return 0;
  return SaveFooterText();
}

// The template is copied from the text on first use and kept until Load clears it, so later
// changes to the text do not reach it.
const CString& CFooter::GetFooterTemplate() {
  if (m_strFooterTemplate.IsEmpty()) m_strFooterTemplate = m_strFooterText;
  return m_strFooterTemplate;
}

int CFooter::IsHTML() const { return IsHTMLText(m_strFooterTemplate.IsEmpty() ? m_strFooterText : m_strFooterTemplate); }

int CFooter::IsHTMLText(const CString& text) {
  const CString lowered = AsciiLower(text);
  // Both tags must appear somewhere, in any ASCII case: "<HTML>x</Html>" gives 1, while "<html>"
  // alone gives 0.
  return (lowered.Find(L"<html>") >= 0 && lowered.Find(L"</html>") >= 0) ? 1 : 0;
}

int CFooter::SaveFooterText() {
  // Old values are deleted first, because AddData appends under the key rather than replacing it.
  m_pDataStore->DeleteData(kKeyFooterText);
  const int length = m_strFooterText.GetLength();
  if (length < kWholeTextLimit) {
    return m_pDataStore->AddData(kKeyFooterText, static_cast<LPCWSTR>(m_strFooterText)) ? 1 : 0;
  }
  // A text whose length is a multiple of the chunk length ends with a chunk holding only its number.
  CString chunk;
  int number = 1;
  int start = 0;
  // For a 300-character text: "01:" plus 247 characters makes 250, so the loop goes on; "02:" plus
  // 53 makes 56, so it stops. Chunk numbers past 99 print three digits and still keep a full chunk
  // at 250 or more.
  do {
    chunk.Format(L"%02d:", number++);
    if (start < length) chunk += m_strFooterText.Mid(start, std::min(kChunkLength, length - start));
    start += kChunkLength;
    if (!m_pDataStore->AddData(kKeyFooterText, static_cast<LPCWSTR>(chunk))) return 0;
  } while (chunk.GetLength() >= kFullChunkValue);
  return 1;
}

int CFooter::LoadFooterText() {
  m_strFooterText.Empty();
  IDataStoreData* value = nullptr;
  // A missing key is no failure: the text is left empty and 1 is returned.
  if (!m_pDataStore->GetData(kKeyFooterText, value) || value == nullptr) return 1;
  std::vector<CString> chunks = ReadStrings(*value);
  std::erase_if(chunks, [](const CString& chunk) { return chunk.IsEmpty(); });
  // A text of 251 characters or more always spans at least two chunks, so a lone value is a text
  // that was stored whole, and it is taken as is, without stripping any prefix.
  if (chunks.size() == 1) {
    m_strFooterText = chunks.front();
    return 1;
  }
  // A stable sort by chunk number restores the written order even if the store returns the values
  // in another order.
  std::stable_sort(chunks.begin(), chunks.end(), ChunkBefore);
  for (const CString& chunk : chunks) {
    const int colon = chunk.Find(L':');
    if (colon < 0) return 0;
    m_strFooterText += chunk.Mid(colon + 1);
  }
  return 1;
}

// Replaces the key's values with the list, in order, and stops at the first add that fails.
int CFooter::SaveList(IDataStore* pStore, const wchar_t* key, const std::vector<CString>& list) {
  pStore->DeleteData(key);
  for (const CString& cell : list) {
    if (!pStore->AddData(key, static_cast<LPCWSTR>(cell))) return 0;
  }
  return 1;
}

int CFooter::SaveQueryLists() {
  if (m_pDataStore == nullptr) return 0;
  if (!SaveList(m_pDataStore, kKeyLDAPServer, m_serverList)) return 0;
  return SaveList(m_pDataStore, kKeyLDAPAttrib, m_attributeList);
}

int CFooter::LoadQueryLists() {
  // Without a store there is nothing to read, which is no failure, whereas SaveQueryLists above
  // returns 0 in that case.
  if (m_pDataStore == nullptr) return 1;
  IDataStoreData* value = nullptr;
  if (m_pDataStore->GetData(kKeyLDAPServer, value) && value != nullptr) ParseQueryRows(value, kServerList);
  value = nullptr;
  if (m_pDataStore->GetData(kKeyLDAPAttrib, value) && value != nullptr) ParseQueryRows(value, kAttributeList);
  return 1;
}

// Server rows have 2 cells and attribute rows 3; cells not shaped like "rr:cc:" are discarded, and
// a remainder that is empty or not a multiple of the column count returns 0 and leaves the list
// unchanged.
int CFooter::ParseQueryRows(const IDataStoreData* pItem, int kind) {
  if (pItem == nullptr || (kind != kServerList && kind != kAttributeList)) return 0;
  const int columns = kind == kServerList ? 2 : 3;
  std::vector<CString> cells = ReadStrings(*pItem);
  std::erase_if(cells, [](const CString& cell) { return !LooksLikeCell(cell); });
  if (cells.empty() || cells.size() % columns != 0) return 0;

  std::vector<CString> rows;
  const int rowCount = static_cast<int>(cells.size()) / columns;
  for (int row = 1; row <= rowCount; ++row) {
    // Row r is expected in cells (r-1)*columns onward with prefixes "rr:01:", "rr:02:" and so on;
    // for the attributes, row 2 reads cells 3 to 5, and a row out of place is skipped.
    const CString* first = &cells[static_cast<size_t>((row - 1) * columns)];
    bool matches = true;
    for (int column = 1; column <= columns && matches; ++column) {
      matches = HasRowPrefix(first[column - 1], row, column);
    }
    if (!matches) continue;
    // Mid(6, kMaxCellLength) removes the six-character prefix and keeps at most 200 characters.
    for (int column = 0; column < columns; ++column) rows.push_back(first[column].Mid(6, kMaxCellLength));
  }
  (kind == kServerList ? m_serverList : m_attributeList) = std::move(rows);
  return 1;
}

// A kind other than the two lists is ignored, and GetQueryList returns an empty list for it.
void CFooter::SetQueryList(const std::vector<CString>& list, int kind) {
  if (kind == kServerList) m_serverList = list;
  if (kind == kAttributeList) m_attributeList = list;
}

std::vector<CString> CFooter::GetQueryList(int kind) const {
  return kind == kServerList ? m_serverList : (kind == kAttributeList ? m_attributeList : std::vector<CString>());
}
