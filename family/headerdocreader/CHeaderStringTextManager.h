// A field value as unstructured text with RFC 2047 encoded words (CHeaderStringParser).
#pragma once

#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/headerdocreader/CHeaderTextManagerBase.h"

class CHeaderStringTextManager : public CHeaderTextManagerBase {
 public:
  CHeaderStringTextManager() : CHeaderTextManagerBase(HeaderString) {}

  void Init(std::string_view text) override;
  // While no piece has changed, this gives back the exact bytes passed to Init, so an untouched
  // field is written as it was read.
  CBufferEx<char> GetText() const override { return m_value.GetTransferString(); }
  bool IsChanged() const override { return m_value.IsChanged(); }
  // Callers cast this to CHeaderStringParser* and edit it in place; IsChanged then sees the edit.
  void* GetValue() override { return &m_value; }
  std::unique_ptr<CHeaderTextManagerBase> Clone() const override;

 private:
  CHeaderStringParser m_value;
};
