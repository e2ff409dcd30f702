// A field value as one address: the first mailbox of the field. Written back whole until it changes.
#pragma once

#include "family/headerdocreader/CHeaderTextManagerBase.h"
#include "family/headerdocreader/CRecipient.h"

class CRecipientTextManager : public CHeaderTextManagerBase {
 public:
  CRecipientTextManager() : CHeaderTextManagerBase(Recipient) {}

  void Init(std::string_view text) override;
  CBufferEx<char> GetText() const override;
  bool IsChanged() const override { return m_value != m_original; }
  void* GetValue() override { return &m_value; }
  std::unique_ptr<CHeaderTextManagerBase> Clone() const override;

 private:
  CRecipient m_value;
  CRecipient m_original;
  CBufferEx<char> m_text;
};
