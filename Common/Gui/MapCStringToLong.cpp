// Name-to-number map of the parameter classes and the pages.
#include "Common/Gui/MapCStringToLong.h"

#include "platform/afx/AfxList.h"

// Lookup leaves number unchanged when the name is missing, so a caller can preset its own default.
MapCStringToLong::MapCStringToLong() = default;
MapCStringToLong::~MapCStringToLong() = default;

BOOL MapCStringToLong::Lookup(const CString& name, LONG& number) const {
  auto it = m_map.find(name);
  if (it == m_map.end()) return FALSE;
  number = it->second;
  return TRUE;
}

void MapCStringToLong::AppendTo(CStringList& out) const {
  for (const auto& [name, number] : m_map) {
    // Entries of 0 or below give no line. operator[] inserts 0 for an unknown name, so merely
    // reading one adds nothing here.
    if (number <= 0) continue;
    CString line;
    line.Format(L"%s;%d", name.GetString(), static_cast<int>(number));
    out.AddTail(line);
  }
}
