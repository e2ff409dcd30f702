// The recipient array; see CRecipArray.h.
#include "mimeletter/CRecipArray.h"

CRecipArray::CRecipArray() = default;

// Elements are added one by one, each a whole CRecipient copy.
CRecipArray::CRecipArray(const CRecipArray& other) {
  for (INT_PTR i = 0; i < other.GetSize(); ++i) Add(other.GetAt(i));
}

CRecipArray& CRecipArray::operator=(const CRecipArray& other) {
  // Without this guard RemoveAll would empty the source before it is copied.
  if (this == &other) return *this;
  RemoveAll();
  for (INT_PTR i = 0; i < other.GetSize(); ++i) Add(other.GetAt(i));
  return *this;
}

CRecipArray::~CRecipArray() = default;

CRecipArray& operator+=(CRecipArray& array, CRecipient& recip) {
  const INT_PTR size = array.GetSize();
  // Only the last existing recipient is touched, and only when its delimiter is 0: [a] += b gives
  // a the ';' and b keeps its own delimiter.
  if (size > 0 && array[size - 1].GetRecipientDelimiter() == 0) array[size - 1].SetRecipientDelimiter(';');
  array.SetSize(size + 1);
  array[size] = recip;
  return array;
}

CRecipArray operator+(CRecipArray& array, CRecipient& recip) {
  array += recip;
  return CRecipArray(array);
}
