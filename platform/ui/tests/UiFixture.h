// The window layer tests' resource bundle: the dialog templates and strings of tests/fixtures/UiFixture_res.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/resources/ResourceApi.h"

inline HMODULE UiFixtureBundle() {
  static HMODULE bundle =
      amres::LoadBundle(L"UiFixture_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/platform/ui/tests/fixtures");
  return bundle;
}
