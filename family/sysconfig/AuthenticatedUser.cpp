// A remote user; see AuthenticatedUser.h.
#include "family/sysconfig/AuthenticatedUser.h"

#include "family/sysconfig/ItemCodec.h"

AuthenticatedUser::AuthenticatedUser(const std::wstring& userName, const std::wstring& password)
    : m_userName(userName), m_password(password) {}

// This reverses encode. The count check against 2 comes before any indexing, so a text that fails
// it throws before either member is assigned.
AuthenticatedUser::AuthenticatedUser(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(fields, 2, L"Authenticated user");
  m_userName = fields[0];
  m_password = fields[1];
}

// The password is joined as given, in the same two-field form that the encoded constructor splits
// back.
void AuthenticatedUser::encode(std::wstring& out) const { out = sysconfig::JoinFields({m_userName, m_password}); }
