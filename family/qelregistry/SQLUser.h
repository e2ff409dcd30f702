// The database login of the configuration store (section SqlUser, whose layout the hotfix installer
// shares): "UserName", "Key" (Base64 text of the RC2 key) and "PassWord" (Base64 text of the enciphered
// password). All default to empty: no user means the data source's own authentication.
#pragma once

#include <string>

#include "family/qelregistry/RegistryBase.h"

class SQLUser : public RegistryBase {
 public:
  SQLUser();

  std::wstring getUsername() const;
  std::wstring getRC2Key() const;
  // Still enciphered.
  std::wstring getPassword() const;
};
