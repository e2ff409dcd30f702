// Tests of windows and pages read the product's resource bundles where the repository keeps them, as an
// installation names its bundle folder in the registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

inline void UseRepositoryBundles() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::wstring folder = amwin::FromUtf8(std::string(std::getenv("AM_SOURCE_DIR")) + "/resources");
  RegSetValueExW(key, L"ResourceOnlyDLLPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}
