// A map from name to number, ordered by the names' ordinal comparison; lists its positive entries as
// "name;number" lines.
#pragma once

#include <map>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CStringList;

class MapCStringToLong {
 public:
  MapCStringToLong();
  virtual ~MapCStringToLong();

  LONG& operator[](const CString& name) { return m_map[name]; }
  BOOL Lookup(const CString& name, LONG& number) const;
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
  void RemoveAll() { m_map.clear(); }
  // Appends "name;number" for every entry whose number is greater than 0, in name order.
  void AppendTo(CStringList& out) const;

 private:
  struct Ordinal {
    bool operator()(const CString& a, const CString& b) const { return a.Compare(b.GetString()) < 0; }
  };
  std::map<CString, LONG, Ordinal> m_map;
};
