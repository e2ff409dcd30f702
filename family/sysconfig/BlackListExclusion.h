// An e-mail address exempted from the blacklist as sender, recipient or both. Encoded "address;type"
// with the type as its number.
#pragma once

#include <string>

class BlackListExclusion {
 public:
  enum ExclusionType { SENDER = 0, RECIPIENT = 1, BOTH = 2 };

  BlackListExclusion() = default;
  BlackListExclusion(const std::wstring& address, ExclusionType type);
  // From the encoded form; throws ConfigException(INVALID_FORMAT), also for a type outside 0-2.
  explicit BlackListExclusion(const std::wstring& encoded);

  const std::wstring& getAddress() const { return m_address; }
  void setAddress(const std::wstring& address) { m_address = address; }
  ExclusionType getType() const { return m_type; }
  void setType(ExclusionType type) { m_type = type; }

  void encode(std::wstring& out) const;
  bool operator==(const BlackListExclusion& other) const = default;

 private:
  std::wstring m_address;
  ExclusionType m_type = BOTH;
};
