// One queue's counts in the statistics of a service: the queue name and three counters. Travels inside
// the statistics archive, so it is a serialisable class-library object.
#pragma once

#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

class CQueueStatistics : public CObject {
  DECLARE_SERIAL(CQueueStatistics)

 public:
  CQueueStatistics();
  // The first counter starts at 0.
  CQueueStatistics(const CString& name, int second, int third);
  ~CQueueStatistics() override;

  const CString& GetName() const { return m_strName; }
  int GetFirst() const { return m_nFirst; }
  void SetFirst(int value) { m_nFirst = value; }
  int GetSecond() const { return m_nSecond; }
  void SetSecond(int value) { m_nSecond = value; }
  int GetThird() const { return m_nThird; }
  void SetThird(int value) { m_nThird = value; }

  // Archive form: name, second, third, first.
  void Serialize(CArchive& ar) override;

 private:
  CString m_strName;
  int m_nFirst = 0;
  int m_nSecond = 0;
  int m_nThird = 0;
};
