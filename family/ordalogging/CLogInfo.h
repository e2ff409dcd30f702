// What the management console knows of one service log object: its category mask, enable flag and log name.
// Travels inside admin requests (in a CLogInfoList), so it is a serialisable class-library object.
#pragma once

#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

class CLogInfo : public CObject {
  DECLARE_SERIAL(CLogInfo)

 public:
  CLogInfo() = default;
  CLogInfo(int mask, int enable, const CString& name);
  ~CLogInfo() override;

  int GetMask() const { return m_nMask; }
  void SetMask(int mask) { m_nMask = mask; }
  int GetEnable() const { return m_nEnable; }
  void SetEnable(int enable) { m_nEnable = enable; }
  const CString& GetName() const { return m_strName; }
  void SetName(const CString& name) { m_strName = name; }

  // Archive form: mask (LONG), enable flag (LONG), name (string).
  void Serialize(CArchive& ar) override;

 private:
  int m_nMask = 0;
  int m_nEnable = 0;
  CString m_strName;
};
