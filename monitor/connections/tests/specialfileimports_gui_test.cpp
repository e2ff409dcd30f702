// The list imports of the blacklist, remote user authentication and mail relays pages under Xvfb, given a
// name that holds no regular file: a FIFO (as another local user can leave one in /tmp under an innocent
// name) and /dev/zero. Each is refused at once with a message (every import bounded by a deadline, since the
// fault is a console that never comes back), the list keeps its rows and nothing is marked changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CAuthenticatedUsersDlg.h"
#include "monitor/connections/CDenyListDlg.h"
#include "monitor/connections/CRcvRelaySourceTabDirect.h"
#include "monitor/connections/CRelaySourcesDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/ui/CListCtrl.h"
#include "platform/win/Utf8.h"
#include "tests/harness/Deadline.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

constexpr std::chrono::seconds kBound(60);

ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setBlackListedDomains({BlackListedDomain(L"foo.com", L"foo")});
  config.setAuthenticatedUsers({AuthenticatedUser(L"ann", L"secret1")});
  config.setMailRelays({MailRelay(L"10.1.1.1;Branch;1;0;0")});
  config.setIsAuthLoginEnabled(true);
  return config;
}

std::wstring Fifo() {
  const std::string path = std::string(std::getenv("AM_ROOT")) + "/relays.txt";
  std::filesystem::remove(path);
  EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
  return amwin::FromUtf8(path);
}

// A page with a list import: shown over the parameters, its list and Import button, and what it shows.
struct ImportPage {
  const char* name;
  int list;
  int import;
  // Shows the page over `store`, runs `script` with the window that holds the list and button.
  std::function<void(pagetest::StoredConfig& store, const std::function<void(CWnd*)>& script)> show;
};

int Rows(CWnd* page, int id) { return static_cast<CListCtrl*>(uitest::Control(page, id))->GetItemCount(); }

const std::vector<ImportPage>& Pages() {
  static const std::vector<ImportPage> pages = {
      {"blacklist", CDenyListDlg::kList, CDenyListDlg::kImport,
       [](pagetest::StoredConfig& store, const std::function<void(CWnd*)>& script) {
         CDenyListDlg page;
         page.SetData(&store.Params());
         pagetest::PageHost host(page, CDenyListDlg::IDD, L"Blacklist");
         script(host.Page());
         EXPECT_EQ(1, host.Apply());
       }},
      {"remote-users", CAuthenticatedUsersDlg::kList, CAuthenticatedUsersDlg::kImport,
       [](pagetest::StoredConfig& store, const std::function<void(CWnd*)>& script) {
         CAuthenticatedUsersDlg page;
         page.SetData(&store.Params());
         pagetest::PageHost host(page, CAuthenticatedUsersDlg::IDD, L"Remote User Authentication");
         script(host.Page());
         EXPECT_EQ(1, host.Apply());
       }},
      {"mail-relays", CRcvRelaySourceTabDirect::kList, CRcvRelaySourceTabDirect::kImport,
       [](pagetest::StoredConfig& store, const std::function<void(CWnd*)>& script) {
         AfxSetResourceHandle(amGuiResources());
         CRelaySourcesDlg sheet;
         sheet.SetData(&store.Manager(), &store.Params());
         uitest::RecordingParent parent(620, 600, L"Mail Relays");
         EXPECT_TRUE(sheet.Create(&parent, WS_CHILD | WS_VISIBLE));
         sheet.MoveWindow(0, 0, 600, 560);
         uitest::Pump(50);
         script(&sheet);
         EXPECT_EQ(1, sheet.SendMessage(WM_PAGE_APPLY));
         sheet.DestroyWindow();
       }},
  };
  return pages;
}

class SpecialFileImports : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
  }
};

TEST_F(SpecialFileImports, AFifoOrADeviceIsRefusedAtOnceAndChangesNothing) {
  for (const ImportPage& p : Pages()) {
    for (const std::wstring& path : {Fifo(), std::wstring(L"/dev/zero")}) {
      SCOPED_TRACE(std::string(p.name) + " " + amwin::ToUtf8(path));
      uitest::ClearBoxes();
      pagetest::StoredConfig store(Initial());
      p.show(store, [&](CWnd* page) {
        const int rows = Rows(page, p.list);
        uitest::AnswerFileDialog(path);
        uitest::AnswerBox(L"cannot be imported", IDOK);
        {
          harness::Deadline deadline(kBound, std::string("the ") + p.name + " import of " + amwin::ToUtf8(path));
          uitest::Click(page, p.import);
        }
        EXPECT_EQ(rows, Rows(page, p.list));
        if (path == L"/dev/zero") uitest::Screenshot(page, std::string("refused-import-") + p.name);
      });
      ASSERT_EQ(1u, uitest::Boxes().size());
      EXPECT_EQ(L"The file " + path + L" cannot be imported: it is not a regular file.", uitest::Boxes()[0].text);
      EXPECT_EQ(0, store.Params().GetConfigChanged());
      EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
    }
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
