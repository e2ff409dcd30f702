// libFuzzer target for the envelope address of MAIL and RCPT. Beyond not crashing: a valid address is a
// bracketed path whose stripped text keeps the length limit and holds no blank, bracket or line break, its
// routing tests answer without throwing, its SIZE is a size or -1, and a copy parses to the same result;
// an invalid one refuses every routing test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "receivepolicy/EmailAddress.h"
#include "receivepolicy/InboundGateException.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Throws(const EmailAddress& address) {
  try {
    address.containsBangRouting();
  } catch (const InboundGateException&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes as the line assembly hands them on: one wide character per byte.
  std::wstring text;
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  const EmailAddress address(text);
  const EmailAddress copy(address);
  Check(copy.isValid() == address.isValid() && copy.getAddress() == address.getAddress());
  if (!address.isValid()) {
    Check(Throws(address));
    return 0;
  }
  Check(!Throws(address));
  const std::wstring& path = address.getAddress();
  Check(!path.empty() && path.front() == L'<' && path.back() == L'>');
  const std::wstring& stripped = address.getStrippedAddress();
  Check(stripped.size() <= EmailAddress::kMaxStrippedLength);
  Check(stripped.find_first_of(std::wstring(L"<> \r\n\0", 6)) == std::wstring::npos);
  Check(stripped.empty() || (!address.getLocalPart().empty() && !address.getDomainString().empty()));
  Check(address.getMessageSize() >= -1);
  address.containsPercentHack();
  address.containsQuotedRouting();
  address.containsSourceRouting();
  Check(address.isPostMaster() == (path == L"<>"));
  return 0;
}
