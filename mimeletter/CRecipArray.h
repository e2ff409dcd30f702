// The model's array of envelope recipients (whole CRecipient copies), and the operators that extend it.
#pragma once

#include "family/headerdocreader/CRecipient.h"
#include "platform/afx/AfxArray.h"

class CRecipArray : public CArray<CRecipient, CRecipient> {
 public:
  CRecipArray();
  CRecipArray(const CRecipArray& other);
  CRecipArray& operator=(const CRecipArray& other);
  ~CRecipArray() override;
};

// Gives the last recipient ';' when it has no delimiter, then appends a copy of `recip`.
CRecipArray& operator+=(CRecipArray& array, CRecipient& recip);
// The same step on the left operand itself, then a copy of it.
CRecipArray operator+(CRecipArray& array, CRecipient& recip);
