// The smart host routing page and the smart host dialog under Xvfb: the name table, a smart host without
// relay hosts, duplicates on add and rename, a smart host a rule uses (neither deleted, 61569 naming it,
// nor renamed), and the smart hosts saved.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/routing/CDomainRouteDlg.h"
#include "monitor/routing/CSmartHostConfigDlg.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

constexpr int kName = CSmartHostDlg::kName, kPanelList = RoutesPanel::kList, kPanelAdd = RoutesPanel::kAdd;
using enum CSmartHostConfigDlg::Control;
const wchar_t* const kBadName = L"Smart Host Names can only contain Alpha-Numeric characters and _-:[]{},.";

class SmartHosts : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

// In an open smart host dialog: a relay host added through the panel.
void AddRelayHost(CWnd* d, const wchar_t* host) {
  uitest::OnNextModal([host](CWnd* r) {
    uitest::SetText(r, CEditSmartRelayHost::kHost, host);
    uitest::Click(r, IDOK);
  });
  uitest::Click(d, kPanelAdd);
}

TEST_F(SmartHosts, NameTable) {
  struct Case {
    const wchar_t* name;
    bool passes;
  };
  const Case cases[] = {
      {L"o'brien", false}, {L"relay@hub", false}, {L"", false}, {L"  ", false},
      {L"relay hub", true}, {L"lower case", true}, {L"_-:[]{},.", true}, {L"  Hub 2  ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.name).GetString());
    uitest::ClearBoxes();
    CSmartHostDlg dialog(nullptr, nullptr);
    if (!c.passes) uitest::AnswerBox(kBadName, IDOK);
    const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
      AddRelayHost(d, L"relay.example.test");
      uitest::SetText(d, kName, c.name);
      uitest::Click(d, IDOK);
      if (!c.passes) uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, c.passes ? IDOK : IDCANCEL);
    if (c.passes) {
      CString trimmed(c.name);
      trimmed.Trim();
      EXPECT_EQ(dialog.GetName(), trimmed);
      ASSERT_EQ(dialog.GetRoutes().size(), 1u);
      EXPECT_EQ(CString(dialog.GetRoutes()[0].getDomain().c_str()), trimmed) << "relay hosts carry the name";
    } else {
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, kBadName);
    }
  }
  // No relay host: 61568.
  CSmartHostDlg dialog(nullptr, nullptr);
  uitest::ClearBoxes();
  uitest::AnswerBox(L"You must enter at least one Relay Host.", IDOK);
  EXPECT_EQ(uitest::RunModal(dialog, [](CWnd* d) {
    uitest::SetText(d, kName, L"empty");
    uitest::Click(d, IDOK);
    uitest::Screenshot(d, "smarthost-dialog");
    uitest::Click(d, IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(uitest::Boxes().size(), 1u);
}

// Names are checked as typed, letters folded in ASCII only. Every character above ASCII that Unicode's case
// mapping (the C library's, under C.UTF-8) turns into an allowed letter ("ſ" into "S", "ı" into "I") is
// refused in a name that would otherwise pass; typed ASCII names pass. Return confirms the dialog.
TEST_F(SmartHosts, OnlyTheAllowedCharactersAsTypedPass) {
  const std::wstring allowed = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ 1234567890_-:[]{},.";
  std::vector<std::wstring> refused;
  {
    harness::ScopedLocale unicode(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(unicode.Set());
    for (wchar_t c = 0x80; c < 0xFFFE; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const wint_t upper = std::towupper(static_cast<wint_t>(c));
      if (upper < 0x80 && allowed.find(static_cast<wchar_t>(upper)) != std::wstring::npos) {
        refused.push_back(std::wstring(L"relay") + c + L"hub");
      }
    }
  }
  ASSERT_GE(refused.size(), 2u) << "the C library maps at least U+017F and U+0131";
  for (const std::wstring& name : refused) {
    SCOPED_TRACE(CStringA(name.c_str()).GetString());
    uitest::ClearBoxes();
    uitest::AnswerBox(kBadName, IDOK);
    CSmartHostDlg dialog(nullptr, nullptr);
    const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
      AddRelayHost(d, L"relay.example.test");
      uitest::SetText(d, kName, name.c_str());  // pasted: the display's keys type ASCII
      uitest::KeyTo(d, kName, VK_RETURN);
      EXPECT_TRUE(uitest::Focused(d, kName));
      uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(uitest::Boxes().size(), 1u);
  }
  uitest::ClearBoxes();
  CSmartHostDlg dialog(nullptr, nullptr);
  EXPECT_EQ(uitest::RunModal(dialog, [&](CWnd* d) {
    AddRelayHost(d, L"relay.example.test");
    uitest::Focus(d, kName);
    uitest::Type("smtp id-2");
    uitest::Key(VK_RETURN);
  }), IDOK);
  EXPECT_TRUE(uitest::Boxes().empty());
  EXPECT_EQ(dialog.GetName(), CString(L"smtp id-2"));
}

settingstest::NodeText SendNode(const SendServiceConfig& config) {
  DataManager manager(false);
  config.writeConfigData(&manager);
  return settingstest::Node(manager, L"SMTPSender");
}

CListCtrl* ListOf(CWnd* root, int id) {
  return dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(uitest::Find(root, id)));
}

SendServiceConfig Initial() {
  SendServiceConfig config;
  config.setSmartHostRoutes({{L"Used", {MailRoute(L"Used", L"a.example.test", 25, 5), MailRoute(L"Used", L"b.example.test", 25, 5)}},
                             {L"free", {MailRoute(L"free", L"c.example.test", 25, 5)}}});
  return config;
}

void SeedRuleUse(DataManager& m) {
  CStringList used;
  used.AddTail(L"used");
  m.UpdateData(L"SMTPSender", L"RuleSmartHosts", used);
}

TEST_F(SmartHosts, PageAddsRefusesDuplicatesAndKeepsWhatRulesUse) {
  settingstest::StoredSettings store(Initial(), SeedRuleUse);
  CSmartHostConfigDlg page;
  page.SetData(&store.Manager(), &store.Rules(), &store.Send(), TRUE);
  {
    pagetest::PageHost host(page, CSmartHostConfigDlg::IDD, L"Smart Host Routing");
    CWnd* p = host.Page();
    CListCtrl* list = ListOf(p, kList);
    ASSERT_EQ(list->GetItemCount(), 2);
    {
      // Each heading fits its column with the header's margins (5 pixels a side) in the list's font.
      CClientDC dc(list);
      for (int c = 0; c < 2; ++c) {
        CString heading = list->GetColumnText(c);
        EXPECT_GE(list->GetColumnWidth(c), dc.GetTextExtent(heading).cx + 10) << CStringA(heading).GetString();
      }
    }
    EXPECT_EQ(list->GetItemText(0, 0), CString(L"free"));
    EXPECT_EQ(list->GetItemText(1, 1), CString(L"a.example.test;b.example.test"));
    // A duplicate name: refused, the dialog again with the relay hosts kept and the name empty.
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    uitest::OnNextModal([](CWnd* d) {
      AddRelayHost(d, L"d.example.test");
      uitest::SetText(d, kName, L"free");
      uitest::OnNextModal([](CWnd* again) {
        EXPECT_EQ(uitest::Text(again, kName), CString(L""));
        EXPECT_EQ(ListOf(again, kPanelList)->GetItemCount(), 1);
        uitest::SetText(again, kName, L"new hub");
        uitest::Click(again, IDOK);
      });
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kAdd);
    ASSERT_EQ(list->GetItemCount(), 3);
    // A smart host a rule uses: opened with its name locked.
    uitest::Select(p, kList, 2);
    ASSERT_EQ(list->GetItemText(2, 0), CString(L"Used"));
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_TRUE((CWnd::FromHandle(uitest::Find(d, kName))->GetStyle() & ES_READONLY) != 0) << "name locked";
      uitest::Click(d, IDCANCEL);
    });
    uitest::Click(p, kEdit);
    // Deleting it: refused, naming it; "free" selected before it goes.
    list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::AnswerBox(L"The Used Smart Host cannot be deleted because it is being used by a rule.", IDOK);
    uitest::Click(p, kDelete);
    EXPECT_EQ(list->GetItemCount(), 2);
    host.Screenshot("smarthost-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  ASSERT_EQ(uitest::Boxes().size(), 3u);
  EXPECT_EQ(uitest::Boxes()[2].type & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
  SendServiceConfig expected = Initial();
  SendServiceConfig::SmartHostRoutes hosts = expected.getSmartHostRoutes();
  hosts.erase(L"free");
  hosts[L"new hub"] = {MailRoute(L"new hub", L"d.example.test", 25, 5)};
  expected.setSmartHostRoutes(hosts);
  settingstest::NodeText saved = store.SaveAndReload()[L"SMTPSender"];
  EXPECT_EQ(saved[L"RuleSmartHosts"], "\"used\"") << "kept as the rules editor wrote it";
  saved.erase(L"RuleSmartHosts");
  EXPECT_EQ(saved, SendNode(expected));
}

TEST_F(SmartHosts, RenameToAnExistingNameAsksAgain) {
  settingstest::StoredSettings store(Initial());
  CSmartHostConfigDlg page;
  page.SetData(&store.Manager(), &store.Rules(), &store.Send(), TRUE);
  {
    pagetest::PageHost host(page, CSmartHostConfigDlg::IDD, L"Smart Host Routing");
    CWnd* p = host.Page();
    uitest::Select(p, kList, 0);
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, kName, L"Used");
      uitest::Click(d, IDOK);
    });
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, kName, L"renamed");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kEdit);
    EXPECT_EQ(ListOf(p, kList)->GetItemText(0, 0), CString(L"renamed"));
    EXPECT_EQ(ListOf(p, kList)->GetItemCount(), 2);
    EXPECT_EQ(host.Apply(), 1);
  }
  SendServiceConfig expected = Initial();
  SendServiceConfig::SmartHostRoutes hosts = expected.getSmartHostRoutes();
  hosts.erase(L"free");
  hosts[L"renamed"] = {MailRoute(L"renamed", L"c.example.test", 25, 5)};
  expected.setSmartHostRoutes(hosts);
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

}  // namespace AM_UNITY_ID
}  // namespace
