// The settings tests' own bundle (monitor/core/tests/fixtures): template 900 is a plain page with a caption line
// (901) and an edit (902).
#pragma once

#include <cstdlib>
#include <string>

#include "platform/resources/ResourceApi.h"

inline HMODULE SettingsFixtureBundle() {
  static HMODULE bundle = amres::LoadBundle(
      L"SettingsFixture_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/monitor/core/tests/fixtures");
  return bundle;
}
