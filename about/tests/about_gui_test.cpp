// The About box on a real display: caption, version line and its font, the component's build line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "about/QelAboutDlg.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"

namespace {

void UseRepositoryBundles() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::wstring folder = amwin::FromUtf8(std::string(std::getenv("AM_SOURCE_DIR")) + "/resources");
  RegSetValueExW(key, L"ResourceOnlyDLLPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST(About, VersionAndBuildOfAComponent) {
  UseRepositoryBundles();
  struct Case {
    const wchar_t* component;
    const wchar_t* build;
    const char* picture;
  };
  const Case cases[] = {
      {L"ORDARCV", L"ORDARCV - Build 7.3.0.01181", "about"},
      {L"", L" - Build 7.3.0.01181", "about-no-name"},
  };
  for (const Case& c : cases) {
    QelAboutDlg dlg(TRUE, c.component);
    INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
      CString caption;
      d->GetWindowText(caption);
      EXPECT_EQ(caption, CString(L"About QEL"));
      EXPECT_EQ(uitest::Text(d, 42005), CString(L"Version 7.3"));
      EXPECT_EQ(uitest::Text(d, 42004), CString(c.build));
      LOGFONTW lf{};
      ASSERT_NE(uitest::Control(d, 42005)->GetFont(), nullptr);
      uitest::Control(d, 42005)->GetFont()->GetLogFont(&lf);
      EXPECT_EQ(lf.lfHeight, 24);
      EXPECT_EQ(lf.lfWeight, 400);
      EXPECT_EQ(std::wstring(lf.lfFaceName), L"Tahoma");
      uitest::Screenshot(d, c.picture);
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
  }
  QelAboutDlg byDefault;
  EXPECT_EQ(byDefault.GetBuildText(), CString(L" - Build 7.3.0.01181"));
  EXPECT_TRUE(byDefault.IsKindOf(RUNTIME_CLASS(CDialog)));
}

}  // namespace
