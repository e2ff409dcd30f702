// An ordered list of CLogInfo, owned: the log objects of one service as the console reads them and sends
// them back in the log-settings admin request. Entry n is the service's log object n.
#pragma once

#include <memory>
#include <vector>

#include "family/ordalogging/CLogInfo.h"

class CLogInfoList : public CObject {
  DECLARE_SERIAL(CLogInfoList)

 public:
  CLogInfoList() = default;
  ~CLogInfoList() override;

  // Deletes every entry.
  void RemoveAll();
  // Takes ownership; a null entry is ignored.
  void AddTail(CLogInfo* pInfo);
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_entries.size()); }
  BOOL IsEmpty() const { return m_entries.empty(); }
  // Null when nIndex is outside the list.
  CLogInfo* GetAt(INT_PTR nIndex) const;

  // Archive form: the count, then each entry as an object (class reference and its data), as an object
  // list is stored. Loading replaces the entries; when the data is bad, CArchiveException is thrown and
  // the entries read before it stay in the list.
  void Serialize(CArchive& ar) override;

 private:
  std::vector<std::unique_ptr<CLogInfo>> m_entries;
};
