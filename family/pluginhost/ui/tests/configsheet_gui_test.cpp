// The rule editor under Xvfb: pages loaded from the rule's store, edited, saved on OK and loaded again;
// Cancel saving nothing; a page that refuses its settings, one whose check fails and one that cannot save
// each keep the editor open on that page with nothing saved past it; a page never shown saving what it
// loaded; help on F1 and on the Help button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "family/pluginhost/IPlugIn_RC.h"
#include "family/pluginhost/ui/CConfigSheet.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/InstallRoot.h"

namespace {

constexpr int kName = 1001, kLimit = 1002;

HMODULE Bundle() {
  static HMODULE bundle = amres::LoadBundle(
      L"ConfigSheetFixture_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/family/pluginhost/ui/tests/fixtures");
  return bundle;
}

CString StoredString(IDataStore& store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  CString text;
  if (store.GetData(key, value)) value->ItemString(0, text);
  return text;
}

// A page of one value: a name (page 100) or a limit from 1 to 99 (page 101, checked on leaving).
class ValuePage : public CConfigDialog {
 public:
  ValuePage(UINT id, const wchar_t* key) : CConfigDialog(id), key_(key) { SetTemplateModule(Bundle()); }

  int LoadSettings(IDataStore* store) override {
    ++loads;
    if (store == nullptr) return 0;
    value_ = StoredString(*store, key_);
    return 1;
  }
  int SaveSettings(IDataStore* store) override {
    ++saves;
    if (m_hWnd != nullptr) UpdateData(TRUE);
    return saveWorks && store->SetData(key_, value_);
  }
  BOOL ValidateSettings() override { return valid; }
  BOOL HasHelp() override { return TRUE; }
  UINT GetHelpID() override { return 584; }

  int loads = 0, saves = 0;
  BOOL valid = TRUE;
  bool saveWorks = true;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    if (m_lpszTemplateName == MAKEINTRESOURCEW(100)) {
      DDX_Text(dx, kName, value_);
    } else {
      int limit = value_.IsEmpty() ? 0 : std::wcstol(value_, nullptr, 10);
      DDX_Text(dx, kLimit, limit);
      DDV_MinMaxInt(dx, limit, 1, 99);
      value_.Format(L"%d", limit);
    }
  }

 private:
  const wchar_t* key_;
  CString value_;
};

// A configuration class with the two pages; its check of the saved settings refuses a name "bad".
class ValueRule_RC : public IPlugIn_RC {
 public:
  Movement Execute(CObject*) override { return -1; }
  void Clear() override {}
  int LoadConfigParms(IDataStore*) override { return 0; }
  CConfigDialog* CreateConfigDialog(int page, int) override {
    if (page == 0) return new ValuePage(100, L"Name");
    return page == 1 ? new ValuePage(101, L"Limit") : nullptr;
  }
  void GetTitle(CString& title) override { title = L"Value rule"; }
  int GetDescription(IDataStore*, CString&, int) override { return 0; }
  int GetImageList(IMAGESIZE, CImageList&) override { return 0; }
  int GetCategory(CATEGORY&) override { return 0; }
  int Validate(IDataStore* store) override { return StoredString(*store, L"Name") == CString(L"bad") ? 1 : 0; }
  int GetNumPages() override { return 2; }
  void OnPagesClosed() override { ++closed; }
  int closed = 0;
};

class ConfigSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::PrepareInstallRoot(std::string(std::getenv("AM_SOURCE_DIR")) + "/resources");
    store_.SetData(L"Name", L"first");
    store_.SetData(L"Limit", L"10");
  }
  // The editor with both pages, as the host builds it for the rule.
  struct Editor {
    explicit Editor(IDataStore* store) : sheet(L"Rule", store) {
      name = new ValuePage(100, L"Name");
      limit = new ValuePage(101, L"Limit");
      EXPECT_EQ(1, sheet.AddConfigPage(name));
      EXPECT_EQ(1, sheet.AddConfigPage(limit));
    }
    CConfigSheet sheet;
    ValuePage* name;
    ValuePage* limit;
  };
  DataStore store_;
};

TEST_F(ConfigSheetTest, OkSavesEveryPageAndTheRuleLoadsAgain) {
  {
    Editor editor(&store_);
    INT_PTR result = uitest::RunModal(editor.sheet, [&](CWnd* d) {
      EXPECT_EQ(CString(L"first"), uitest::Text(d, kName));
      uitest::SetText(d, kName, L"second");
      uitest::Screenshot(d, "editor-edited");
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, editor.limit->saves);  // never shown, saved as loaded
    EXPECT_EQ(nullptr, editor.limit->m_hWnd);
  }
  EXPECT_EQ(CString(L"second"), StoredString(store_, L"Name"));
  EXPECT_EQ(CString(L"10"), StoredString(store_, L"Limit"));
  Editor again(&store_);
  uitest::RunModal(again.sheet, [&](CWnd* d) {
    EXPECT_EQ(CString(L"second"), uitest::Text(d, kName));
    uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
    EXPECT_EQ(CString(L"10"), uitest::Text(d, kLimit));
    uitest::Click(d, IDCANCEL);
  });
}

TEST_F(ConfigSheetTest, CancelSavesNothing) {
  Editor editor(&store_);
  INT_PTR result = uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::SetText(d, kName, L"changed");
    uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
    uitest::SetText(d, kLimit, L"42");
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(0, editor.name->saves + editor.limit->saves);
  EXPECT_EQ(CString(L"first"), StoredString(store_, L"Name"));
  EXPECT_EQ(CString(L"10"), StoredString(store_, L"Limit"));
}

// Each refusal keeps the editor open on the refusing page and leaves the store as it was.
TEST_F(ConfigSheetTest, RefusalsKeepTheEditorOnThePageAndSaveNothing) {
  struct Case {
    const char* name;
    const wchar_t* limit;   // typed on the limit page, which is shown when OK is pressed
    bool limitValid;
    bool limitSaves;
    const wchar_t* box;     // the message, null for none
    int page;               // the page shown afterwards
    int focus;              // the control with the focus afterwards, 0 when the page decides
  };
  const Case cases[] = {
      {"check on leaving", L"100", true, true, L"Please enter an integer between 1 and 99.", 1, kLimit},
      {"settings refused", L"20", false, true, nullptr, 1, 0},
      {"save failed", L"20", true, false, L"The rule's settings could not be saved.", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(&store_);
    editor.limit->valid = c.limitValid ? TRUE : FALSE;
    editor.limit->saveWorks = c.limitSaves;
    uitest::ClearBoxes();
    INT_PTR result = uitest::RunModal(editor.sheet, [&](CWnd* d) {
      uitest::SetText(d, kName, L"edited");
      uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
      uitest::SetText(d, kLimit, c.limit);
      if (c.box != nullptr) uitest::AnswerBox(c.box, IDOK);
      // Refused: the editor stays, on the limit page.
      uitest::Click(d, IDOK);
      EXPECT_TRUE(::IsWindow(d->GetSafeHwnd()));
      EXPECT_EQ(c.page, uitest::Selection(d, AFX_IDC_TAB_CONTROL));
      EXPECT_EQ(c.box != nullptr ? 1u : 0u, uitest::Boxes().size());
      if (c.focus != 0) {
        EXPECT_TRUE(uitest::Focused(d, c.focus));
      }
      uitest::Screenshot(d, std::string("editor-refused-") + std::to_string(&c - cases));
      uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    // Even the name page, which saved before the limit page failed to, left the rule as it was.
    EXPECT_EQ(CString(L"10"), StoredString(store_, L"Limit"));
    EXPECT_EQ(CString(L"first"), StoredString(store_, L"Name"));
  }
}

TEST_F(ConfigSheetTest, TheConfigurationClassGivesTitleAndPagesAndChecksTheSavedSettings) {
  ValueRule_RC config;
  {
    CConfigSheet sheet(config, &store_);
    ASSERT_EQ(2, sheet.GetConfigPageCount());
    uitest::ClearBoxes();
    INT_PTR result = uitest::RunModal(sheet, [&](CWnd* d) {
      CString caption;
      d->GetWindowText(caption);
      EXPECT_EQ(CString(L"Value rule"), caption);
      EXPECT_EQ(CString(L"first"), uitest::Text(d, kName));
      uitest::SetText(d, kName, L"bad");
      uitest::AnswerBox(L"The rule's settings could not be saved.", IDOK);
      uitest::Click(d, IDOK);
      EXPECT_EQ(1u, uitest::Boxes().size());
      EXPECT_EQ(CString(L"first"), StoredString(store_, L"Name"));
      uitest::SetText(d, kName, L"good");
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, config.closed);
  }
  EXPECT_EQ(CString(L"good"), StoredString(store_, L"Name"));
}

TEST_F(ConfigSheetTest, HelpOpensThePageTopic) {
  const std::string folder = amwin::InstallRoot() + "/help";
  ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "/rules'").c_str()));
  std::ofstream(folder + "/QELHelpIdMap.xml") << "<?xml version=\"1.0\"?>\n<Map><H584>rules/footer.htm</H584></Map>";
  std::ofstream(folder + "/rules/footer.htm") << "<html></html>";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Docs", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::wstring root = amwin::FromUtf8(folder);
  RegSetValueExW(key, L"QELHelp", 0, REG_SZ, reinterpret_cast<const BYTE*>(root.c_str()),
                 static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);

  Editor editor(&store_);
  uitest::ShellRecorder shell;
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Click(d, IDHELP);
    uitest::KeyTo(d, kName, VK_F1);
    uitest::Click(d, IDCANCEL);
  });
  const std::wstring page = root + L"/rules/footer.htm";
  EXPECT_EQ(shell.Opened(), (std::vector<std::wstring>{page, page}));
}

}  // namespace
