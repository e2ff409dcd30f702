// A field value as plain 8-bit text that callers read and write directly.
#pragma once

#include "family/headerdocreader/CHeaderTextManagerBase.h"

class CStringTextManager : public CHeaderTextManagerBase {
 public:
  CStringTextManager() : CHeaderTextManagerBase(String) {}

  void Init(std::string_view text) override;
  CBufferEx<char> GetText() const override { return m_value; }
  bool IsChanged() const override { return m_value != m_original; }
  void* GetValue() override { return &m_value; }
  CBufferEx<char>* GetStringBuffer() override { return &m_value; }
  std::unique_ptr<CHeaderTextManagerBase> Clone() const override;

 private:
  CBufferEx<char> m_value;
  CBufferEx<char> m_original;
};
