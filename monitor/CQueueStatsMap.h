// The queue statistics of a service by queue name. Owns its values: replacing or removing an entry, and
// the destructor, delete them.
#pragma once

#include "monitor/CQueueStatistics.h"
#include "platform/afx/AfxMap.h"

class CQueueStatsMap : public CMapStringToOb {
  DECLARE_SERIAL(CQueueStatsMap)

 public:
  CQueueStatsMap();
  ~CQueueStatsMap() override;
  CQueueStatsMap(const CQueueStatsMap&) = delete;
  CQueueStatsMap& operator=(const CQueueStatsMap&) = delete;

  BOOL Lookup(LPCWSTR name, CQueueStatistics*& value) const;
  // Takes ownership; an entry held under the name before is deleted.
  void SetAt(LPCWSTR name, CQueueStatistics* value);
  // Deletes every value.
  void RemoveAll();

  // The class library's map form: the count, then per entry the name and the value as an object.
  // Loading replaces the entries; a value of another class throws CArchiveException.
  void Serialize(CArchive& ar) override;
};
