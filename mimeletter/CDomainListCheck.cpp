// Domain tests on mail addresses.
#include "mimeletter/CDomainListCheck.h"

CBufferEx<char> CDomainListCheck::GetDomainPart(const CBufferEx<char>& address) {
  const int length = address.GetLength();
  const char* data = address.GetData();
  for (int i = length - 1; i >= 0; --i) {
    if (data[i] == '@') return CBufferEx<char>(data + i + 1, length - i - 1);
  }
  return address;
}
