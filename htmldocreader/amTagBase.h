// The record of a tag whose id and closing flag are all the host is told.
#pragma once

#include "htmldocreader/ITagBase.h"
#include "platform/afx/CObject.h"

class amTagBase : public CObject, public ITagBase {
 public:
  amTagBase(BYTE id, BYTE closing) : m_id(id), m_closing(closing) {}
  BYTE GetId() const override { return m_id; }
  BYTE IsClosing() const override { return m_closing; }

 private:
  BYTE m_id;
  BYTE m_closing;
};
