// The About box on a real display: caption, version line and its font, the component's build line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "about/QelAboutDlg.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

TEST(About, VersionAndBuildOfAComponent) {
  UseRepositoryBundles();
  struct Case {
    const wchar_t* component;
    const wchar_t* build;
    const char* picture;
  };
  // An empty component name still gets the separator, so the build line starts with a space.
  const Case cases[] = {
      {L"ORDARCV", L"ORDARCV - Build 7.3.0.01181", "about"},
      {L"", L" - Build 7.3.0.01181", "about-no-name"},
  };
  for (const Case& c : cases) {
    QelAboutDlg dlg(TRUE, c.component);
    // The callback checks the open dialog, then clicks OK, which ends RunModal with IDOK.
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
      // 400 is FW_NORMAL, the weight OnInitDialog set.
      EXPECT_EQ(lf.lfWeight, 400);
      EXPECT_EQ(std::wstring(lf.lfFaceName), L"Tahoma");
      uitest::Screenshot(d, c.picture);
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
  }
  // Built only, never shown: the default constructor formats the build line with an empty name.
  QelAboutDlg byDefault;
  EXPECT_EQ(byDefault.GetBuildText(), CString(L" - Build 7.3.0.01181"));
  // IMPLEMENT_DYNAMIC ties the class to CDialog's runtime class.
  EXPECT_TRUE(byDefault.IsKindOf(RUNTIME_CLASS(CDialog)));
}

}  // namespace
