// Template styles the display honours: BS_MULTILINE check boxes and radio buttons wrap their captions within
// their width (one line stays one line), and a report list with LVS_NOCOLUMNHEADER shows no header, so its
// first row sits at the top where the other list has its header.
#include <gtest/gtest.h>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/tests/UiFixture.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

TEST(TemplateStyles, MultilineCaptionsWrapAndListsCanHideTheirHeader) {
  CDialog dialog(120u, nullptr);
  dialog.SetTemplateModule(UiFixtureBundle());
  const uitest::LayoutCheckOff longCaption;  // 1202's caption overflows its one line on purpose
  const INT_PTR result = uitest::RunModal(dialog, [](CWnd* d) {
    struct Case {
      int id;
      int lines;
    };
    const Case cases[] = {{1201, 2}, {1202, 1}, {1203, 2}, {1204, 1}};
    for (const Case& c : cases) EXPECT_EQ(amui::CaptionLines(uitest::Find(d, c.id)), c.lines) << c.id;
    for (int id : {1205, 1206}) {
      CListCtrl list;
      list.Attach(uitest::Find(d, id));
      list.InsertColumn(0, L"Server", LVCFMT_LEFT, 150);
      for (const wchar_t* row : {L"bl.example.test", L"dnsbl.example.test", L"rbl.example.test"}) {
        list.InsertItem(list.GetItemCount(), row);
      }
      list.Detach();
    }
    uitest::Pump(100);
    uitest::Screenshot(d, "captions-and-headers");
    // A click near the top: the first row where there is no header, the header where there is one.
    uitest::PointerClick(uitest::Find(d, 1205), 30, 5);
    uitest::PointerClick(uitest::Find(d, 1206), 30, 5);
    EXPECT_TRUE(uitest::WaitFor([&] { return uitest::Selection(d, 1205) == 0; }));
    EXPECT_EQ(uitest::Selection(d, 1206), -1);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
}

}  // namespace
