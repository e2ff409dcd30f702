// A field value as an address list, whose recipient vector callers change in place (kind RecipientList).
#pragma once

#include "family/headerdocreader/CHeaderTextManagerBase.h"
#include "family/headerdocreader/amAddressParserData.h"

class CRecipientArrayWrapper : public CHeaderTextManagerBase {
 public:
  CRecipientArrayWrapper() : CHeaderTextManagerBase(RecipientList) {}

  amAddressParserData& GetRecipientData() { return m_data; }
  const amAddressParserData& GetRecipientData() const { return m_data; }

  void Init(std::string_view text) override;
  CBufferEx<char> GetText() const override;
  bool IsChanged() const override { return !(m_data == m_original); }
  void* GetValue() override { return this; }
  std::unique_ptr<CHeaderTextManagerBase> Clone() const override;

 private:
  amAddressParserData m_data;
  amAddressParserData m_original;
  CBufferEx<char> m_text;
};
