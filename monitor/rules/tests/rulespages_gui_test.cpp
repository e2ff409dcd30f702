// The rules service's general, configuration and Exchange server pages under Xvfb: loaded from the
// embedded store, edited, applied, the store reloaded and compared; the refusals of each page (message,
// focus, nothing saved); folders on real file systems; Cancel; the Exchange page's browse picture as drawn
// and its computer picker.
#include <gtest/gtest.h>

#include <functional>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/core/CComputerPickerDlg.h"
#include "monitor/rules/CRulesConfigDlg.h"
#include "monitor/rules/CRulesExch2kConfig.h"
#include "monitor/rules/CRulesGeneralDlg.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListBox.h"
#include "platform/win/WinSystem.h"
#include "platform/win/Utf8.h"

namespace {

using enum CRulesGeneralDlg::Control;
using enum CRulesConfigDlg::Control;

using settingstest::StoredSettings;

// Converts a UTF-8 path into the CString the pages and DataManager take, for every folder seeded
// into the store or typed into a field.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }
// Wraps text in double quotes, the form in which the reloaded store gives string values, while
// numbers come back bare, e.g. "16" or "0".
std::string Q(const std::string& text) { return "\"" + text + "\""; }

// Message texts that the refusal cases expect, matched word for word against the boxes recorded by
// uitest.
const wchar_t* const kInvalidPath = L"Invalid path. Please enter a valid path.";
const wchar_t* const kInvalidDrive =
    L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
    L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.";

// FolderPages supplies MakeFolder, Mount and base_; SetUp adds three real folders so that the
// seeded folders pass the pages' folder checks.
class RulesPages : public pagetest::FolderPages {
 protected:
  void SetUp() override {
    pagetest::FolderPages::SetUp();
    // Kept with a trailing "/", the form in which the general page writes a folder back (see the
    // work folder in GeneralEditsReachTheStore).
    pickup_ = MakeFolder("pickup") + "/";
    processed_ = MakeFolder("processed") + "/";
    work_ = MakeFolder("work") + "/";
  }
  // Returns a seeding callback for StoredSettings; the alert is passed as its raw
  // "switch:threshold" text so that a malformed value such as "junk" can be seeded.
  std::function<void(DataManager&)> Seed(const wchar_t* alert = L"1:1000") const {
    return [=, this](DataManager& m) {
      const wchar_t* node = CRulesServiceParams::kNode;
      m.UpdateData(node, L"InDirectory", C(pickup_).GetString());
      m.UpdateData(node, L"OutDirectory", C(processed_).GetString());
      m.UpdateData(node, L"WorkDirectory", C(work_).GetString());
      m.UpdateData(node, L"ThresholdAlert", alert);
      // Values for the configuration and CRulesExch2kConfig pages: "EXCH01" is the server name
      // that the picker test expects to start from.
      m.UpdateData(node, L"RuleCheckerThreads", 2);
      m.UpdateData(node, L"TNEFConversionPort", 80);
      m.UpdateData(node, L"TNEFConversionServer", L"EXCH01");
      // TNEFFailedDir and TNEFBypassRules 2 are what the variant-0 configuration page shows as the
      // work folder with Copy checked.
      m.UpdateData(node, L"TNEFFailedDir", C(work_).GetString());
      m.UpdateData(node, L"TNEFBypassRules", 2);
      // All five rules log objects start enabled, so any switch that the general page clears shows
      // up as "0" after the reload.
      for (const wchar_t* log : {L"RulesLogObject1", L"RulesLogObject2", L"RulesLogObject3", L"RulesLogObject4",
                                 L"RulesLogObject5"}) {
        m.UpdateData(log, L"Enable", 1);
      }
    };
  }
  // Each ends in "/", set in SetUp.
  std::string pickup_, processed_, work_;
};

// --- General page -------------------------------------------------------------------------------------------

TEST_F(RulesPages, GeneralAlertSettingAsStored) {
  // One stored alert string with the check state and threshold text the page should show for it.
  struct Case {
    const wchar_t* stored;
    int alert;
    const wchar_t* threshold;
  };
  // "0:250" is off with its threshold kept; "junk" does not parse, so the page keeps its defaults,
  // on and 1000; "1:77" is on at 77.
  const Case cases[] = {{L"0:250", 0, L"250"}, {L"junk", 1, L"1000"}, {L"1:77", 1, L"77"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.stored).GetString());
    // A fresh store for each case, so that no case sees another's writes.
    StoredSettings store(SendServiceConfig(), Seed(c.stored));
    CRulesGeneralDlg page;
    page.SetData(&store.Rules(), 1);
    pagetest::PageHost host(page, CRulesGeneralDlg::IDD, L"Rules Service");
    EXPECT_EQ(uitest::Check(host.Page(), kAlert), c.alert);
    EXPECT_EQ(uitest::Text(host.Page(), kThreshold), CString(c.threshold));
    // The threshold field is enabled only while the alert switch is on.
    EXPECT_EQ(uitest::Enabled(host.Page(), kThreshold), c.alert == 1);
  }
}

TEST_F(RulesPages, GeneralEditsReachTheStore) {
  // Given without a trailing "/", to show the page adding one when it stores the folder.
  const std::string other = MakeFolder("other");
  // Differs from the stored pick-up folder only in letter case: another folder on this file system.
  const std::string pickup = MakeFolder("Pickup") + "/";
  StoredSettings store(SendServiceConfig(), Seed());
  CRulesGeneralDlg page;
  page.SetData(&store.Rules(), 1);
  {
    pagetest::PageHost host(page, CRulesGeneralDlg::IDD, L"Rules Service");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kProcessed), C(processed_));
    // The traffic log box is hidden on this page; the last general test sends its click by hand.
    EXPECT_FALSE(uitest::Visible(p, kTrafficLog));
    // The threshold's arrows step by 1000 from the number shown.
    EXPECT_EQ(uitest::Text(p, kThreshold), CString(L"1000"));
    CWnd* spin = uitest::Control(p, CRulesGeneralDlg::kSpin);
    // A press and release at (4,2), near the spin control's top edge, which the test expects to
    // raise the number by one step.
    spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 2));
    spin->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 2));
    EXPECT_EQ(uitest::Text(p, kThreshold), CString(L"2000"));
    uitest::SetText(p, kWork, C(other));  // stored with a "/" added
    uitest::SetText(p, kPickup, C(pickup));
    // Switches the alert off while the threshold typed below is still stored, giving "0:250".
    uitest::Click(p, kAlert);
    uitest::SetText(p, kThreshold, L"250");
    // Clears the console log (log object 4 in the header), which the store keeps under
    // RulesLogObject5, as the check below expects.
    uitest::Click(p, kConsoleLog);
    host.Screenshot("rules-general-page");
    // QueryLeave returns 0 when the page may be left, and Apply returns 1 when it has stored its
    // values.
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
    // After Apply the field shows the stored form, with the "/" added.
    EXPECT_EQ(uitest::Text(p, kWork), C(other + "/"));
  }
  // Called after the host's scope has closed the page; SaveAndReload writes the store and reads it
  // back as node, key and value.
  auto after = store.SaveAndReload();
  EXPECT_EQ(after[L"RulesControlThread"][L"WorkDirectory"], Q(other + "/"));
  EXPECT_EQ(after[L"RulesControlThread"][L"InDirectory"], Q(pickup));
  EXPECT_EQ(after[L"RulesControlThread"][L"ThresholdAlert"], Q("0:250"));
  EXPECT_EQ(after[L"RulesLogObject5"][L"Enable"], "0");
  // The system log, log object 2 in the header, is untouched and stays "1".
  EXPECT_EQ(after[L"RulesLogObject3"][L"Enable"], "1");
}

// Each refusal must show exactly one message, put the focus back on the offending field and leave
// the store as seeded.
TEST_F(RulesPages, GeneralRefusalsSaveNothing) {
  const std::string ram = MakeFolder("ram");
  // A 1 MB tmpfs mounted on the folder is the case the page refuses as an invalid drive; the test
  // stops if the mount fails.
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  struct Case {
    int field;
    CString value;
    CString message;
  };
  // The tmpfs folder gives the drive message; a missing folder and a relative path give the path
  // message; 0 and 100001 lie just outside 1..100000.
  const Case cases[] = {
      {kPickup, C(ram), kInvalidDrive},
      {kProcessed, C(base_ + "/missing"), kInvalidPath},
      {kWork, L"relative/work", kInvalidPath},
      {kThreshold, L"0", L"Please enter an integer between 1 and 100000."},
      {kThreshold, L"100001", L"Please enter an integer between 1 and 100000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.value).GetString());
    // Boxes accumulate across cases, so they are cleared here and the size check counts only this
    // case's.
    uitest::ClearBoxes();
    StoredSettings store(SendServiceConfig(), Seed());
    CRulesGeneralDlg page;
    page.SetData(&store.Rules(), 1);
    {
      pagetest::PageHost host(page, CRulesGeneralDlg::IDD, L"Rules Service");
      // A log switch is changed as well, so an apply that was refused but still wrote the rest
      // would show in the comparison with Before().
      uitest::Click(host.Page(), kSystemLog);
      uitest::SetText(host.Page(), c.field, c.value);
      // Answers the expected message with OK when it appears.
      uitest::AnswerBox(c.message.GetString(), IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(host.Page(), c.field));
      // Only the first case is captured; &c == cases is true just for the array's first element.
      if (&c == cases) host.Screenshot("rules-general-refusal");
    }
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message.GetString());
    // Before() is the store as seeded, so equality means that the refused apply wrote nothing, not
    // even the log switch.
    EXPECT_EQ(store.SaveAndReload(), store.Before());
  }
}

TEST_F(RulesPages, GeneralFoldersNotEditableTrafficQuestionAndCancel) {
  // Seeds as usual, then replaces the work folder with a path that does not exist.
  StoredSettings store(SendServiceConfig(), [this](DataManager& m) {
    Seed()(m);
    m.UpdateData(CRulesServiceParams::kNode, L"WorkDirectory", L"/nowhere/at/all/");
  });
  CRulesGeneralDlg page;
  // foldersEditable 0: the folders are disabled and not checked, so Apply succeeds despite the
  // missing work folder.
  page.SetData(&store.Rules(), 0);
  {
    pagetest::PageHost host(page, CRulesGeneralDlg::IDD, L"Rules Service");
    CWnd* p = host.Page();
    EXPECT_FALSE(uitest::Enabled(p, kWork));
    EXPECT_FALSE(uitest::Enabled(p, kWorkBrowse));
    EXPECT_EQ(host.Apply(), 1) << "folders that cannot be edited are not checked";
  }
  EXPECT_EQ(store.SaveAndReload(), store.Before()) << "nothing differed";
  // A second page on the same store with folders editable, used to show No on the traffic question
  // and then closing without Apply.
  CRulesGeneralDlg cancelled;
  cancelled.SetData(&store.Rules(), 1);
  {
    pagetest::PageHost host(cancelled, CRulesGeneralDlg::IDD, L"Rules Service");
    CWnd* p = host.Page();
    // The answer given to the question the page asks when the traffic log box is cleared.
    uitest::AnswerBox(L"Disabling the statistics logging will affect Message Admin and Reports", IDNO);
    // The traffic log box is hidden: it is cleared and its click sent as the page would get it.
    p->CheckDlgButton(kTrafficLog, BST_UNCHECKED);
    p->SendMessage(WM_COMMAND, MAKEWPARAM(kTrafficLog, BN_CLICKED), 0);
    EXPECT_EQ(uitest::Check(p, kTrafficLog), 1) << "No puts the box back";
    // A change that is never applied: the host closes without Apply, and the reload below shows
    // that nothing was saved.
    uitest::SetText(p, kThreshold, L"5");
  }
  EXPECT_EQ(store.SaveAndReload(), store.Before());
}

// --- Configuration page -------------------------------------------------------------------------------------

TEST_F(RulesPages, ConfigurationThreadsAndCorruptedMessages) {
  // Text the page shows when the rules thread count lies outside 1..16.
  const wchar_t* const badThreads = L"The number of Rules processing threads must be between 1 and 16.";
  // Values just outside the 1..16 range.
  for (const wchar_t* threads : {L"0", L"17"}) {
    SCOPED_TRACE(CStringA(threads).GetString());
    uitest::ClearBoxes();
    StoredSettings store(SendServiceConfig(), Seed());
    CRulesConfigDlg page;
    // First argument 1 selects the variant without the TNEF box (see the check at 269);
    // ConfigurationExchangeVariantTakesTheSecondPair passes 0.
    page.SetData(1, &store.Rules(), 1);
    {
      pagetest::PageHost host(page, CRulesConfigDlg::IDD, L"Configuration");
      uitest::SetText(host.Page(), kThreads, threads);
      uitest::AnswerBox(badThreads, IDOK);
      // A nonzero QueryLeave keeps the page from being left.
      EXPECT_NE(host.QueryLeave(), 0);
      EXPECT_TRUE(uitest::Focused(host.Page(), kThreads));
    }
    EXPECT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(store.SaveAndReload(), store.Before());
  }
  // Move with an invalid folder: 3026; Release with one: cleared silently.
  uitest::ClearBoxes();
  StoredSettings store(SendServiceConfig(), Seed());
  const std::string bad = MakeFolder("bad");
  CRulesConfigDlg page;
  page.SetData(1, &store.Rules(), 1);
  {
    pagetest::PageHost host(page, CRulesConfigDlg::IDD, L"Configuration");
    CWnd* p = host.Page();
    EXPECT_FALSE(uitest::Visible(p, kTNEF)) << "no TNEF threads in the SMTP variant";
    // With no AllowBadFiles seeded, the page starts on Release with its folder field disabled.
    EXPECT_EQ(uitest::Check(p, kRelease), 1);
    EXPECT_FALSE(uitest::Enabled(p, kFolder));
    uitest::Click(p, kMove);
    // Move with a missing folder is refused with the invalid path message when applied.
    uitest::SetText(p, kFolder, C(base_ + "/missing"));
    uitest::AnswerBox(kInvalidPath, IDOK);
    EXPECT_EQ(host.Apply(), 0);
    EXPECT_TRUE(uitest::Focused(p, kFolder));
    // Going back to Release empties the folder field without a box, so the apply at 281 passes and
    // the one box counted at 283 is the Move refusal.
    uitest::Click(p, kRelease);
    EXPECT_EQ(uitest::Text(p, kFolder), CString(L"")) << "cleared silently with Release";
    uitest::SetText(p, kThreads, L"16");
    host.Screenshot("rules-configuration-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  auto after = store.SaveAndReload();
  EXPECT_EQ(after[L"RulesControlThread"][L"RuleCheckerThreads"], "16");
  // Release is stored as AllowBadFiles "0"; Copy, below, as "2".
  EXPECT_EQ(after[L"RulesControlThread"][L"AllowBadFiles"], "0");
  // Copy to a real folder: stored with its "/".
  CRulesConfigDlg copy;
  // Reopens on the same store, so the Copy change is applied on top of the earlier one.
  copy.SetData(1, &store.Rules(), 1);
  {
    pagetest::PageHost host(copy, CRulesConfigDlg::IDD, L"Configuration");
    uitest::Click(host.Page(), kCopy);
    uitest::SetText(host.Page(), kFolder, C(bad));
    EXPECT_EQ(host.Apply(), 1);
  }
  after = store.SaveAndReload();
  EXPECT_EQ(after[L"RulesControlThread"][L"AllowBadFiles"], "2");
  EXPECT_EQ(after[L"RulesControlThread"][L"BadFilesPath"], Q(bad + "/"));
}

// The SMTP variant hides the TNEF thread count, so a stored count out of its range (an installation that never
// set it) must not keep the page from being left or applied: nobody could see or correct it.
TEST_F(RulesPages, ConfigurationHiddenTNEFCountIsNotJudged) {
  for (int stored : {0, 17}) {
    SCOPED_TRACE(stored);
    uitest::ClearBoxes();
    StoredSettings store(SendServiceConfig(), Seed());
    // Sets the hidden count out of range on the params directly, since no field shows it.
    store.Rules().SetTNEFConversionThreads(stored);
    CRulesConfigDlg page;
    page.SetData(1, &store.Rules(), 1);
    {
      pagetest::PageHost host(page, CRulesConfigDlg::IDD, L"Configuration");
      uitest::SetText(host.Page(), kThreads, L"3");
      EXPECT_EQ(host.QueryLeave(), 0);
      EXPECT_EQ(host.Apply(), 1);
    }
    // Neither leaving nor applying showed any box.
    EXPECT_TRUE(uitest::Boxes().empty());
    EXPECT_EQ(store.SaveAndReload()[L"RulesControlThread"][L"RuleCheckerThreads"], "3");
  }
}

TEST_F(RulesPages, ConfigurationExchangeVariantTakesTheSecondPair) {
  StoredSettings store(SendServiceConfig(), Seed());
  CRulesConfigDlg page;
  // Variant 0 reads the second folder and action pair, TNEFFailedDir and TNEFBypassRules, which
  // SetData fills in before any window exists.
  page.SetData(0, &store.Rules(), 1);
  EXPECT_EQ(page.m_strFolder, C(work_));
  EXPECT_EQ(page.m_nAction, 2);
  pagetest::PageHost host(page, CRulesConfigDlg::IDD, L"Configuration");
  EXPECT_TRUE(uitest::Visible(host.Page(), kTNEF));
  // Action 2 shows as Copy, with the folder field enabled.
  EXPECT_EQ(uitest::Check(host.Page(), kCopy), 1);
  EXPECT_TRUE(uitest::Enabled(host.Page(), kFolder));
}

// --- Exchange server page -----------------------------------------------------------------------------------
constexpr int kServer = CRulesExch2kConfig::kServer, kServerBrowse = CRulesExch2kConfig::kBrowse,
              kWebPort = CRulesExch2kConfig::kPort;

// The browse button holds the bundle's bitmap 232 and the display draws it whole somewhere on the button.
void ExpectBrowsePicture(CWnd* page, const std::string& screenshot) {
  // BM_GETIMAGE with IMAGE_BITMAP returns the button's bitmap handle, whose image holds its
  // pixels.
  auto* shown = reinterpret_cast<HBITMAP>(page->SendDlgItemMessage(kServerBrowse, BM_GETIMAGE, IMAGE_BITMAP));
  CBitmap bundled;
  // The same bitmap loaded from the GUI resource bundle, as the reference.
  ASSERT_TRUE(bundled.Attach(LoadBitmapW(amGuiResources(), MAKEINTRESOURCEW(232))));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->image.argb, static_cast<HBITMAP>(bundled)->image.argb);
  const amui::PixelImage& picture = static_cast<HBITMAP>(bundled)->image;
  const amui::PixelImage drawn = uitest::ScreenshotPixels(uitest::Control(page, kServerBrowse), screenshot);
  // True when every pixel of the bitmap matches the screenshot with the bitmap's top-left corner
  // placed at (left, top).
  auto matchesAt = [&](int left, int top) {
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const uint32_t want = picture.argb[static_cast<size_t>(y * picture.width + x)];
        const uint32_t got = drawn.argb[static_cast<size_t>((top + y) * drawn.width + left + x)];
        // Only the low 24 bits are compared, so alpha is ignored: 0xFF102030 and 0x00102030 match.
        if (((want ^ got) & 0xFFFFFFu) != 0) return false;
      }
    }
    return true;
  };
  bool found = false;
  // Tries every offset at which the bitmap fits fully; a 16-pixel-high bitmap in a 23-pixel-high
  // shot tries tops 0 to 7.
  for (int top = 0; !found && top + picture.height <= drawn.height; ++top) {
    for (int left = 0; !found && left + picture.width <= drawn.width; ++left) found = matchesAt(left, top);
  }
  EXPECT_TRUE(found) << "bitmap 232 is not drawn on the browse button (" << screenshot << ")";
}

TEST_F(RulesPages, ExchangeServerPortRangeTrimAndCase) {
  // Ports just outside 1..65535; each must be refused with focus on the port field and nothing
  // written.
  for (const wchar_t* port : {L"0", L"65536"}) {
    uitest::ClearBoxes();
    StoredSettings store(SendServiceConfig(), Seed());
    CRulesExch2kConfig page;
    page.SetData(&store.Rules());
    {
      pagetest::PageHost host(page, CRulesExch2kConfig::IDD, L"Exchange Server");
      uitest::SetText(host.Page(), kWebPort, port);
      uitest::AnswerBox(L"Please enter an integer between 1 and 65535.", IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(host.Page(), kWebPort));
    }
    EXPECT_EQ(store.SaveAndReload(), store.Before());
  }
  StoredSettings store(SendServiceConfig(), Seed());
  {
    CRulesExch2kConfig page;
    page.SetData(&store.Rules());
    pagetest::PageHost host(page, CRulesExch2kConfig::IDD, L"Exchange Server");
    uitest::SetText(host.Page(), kServer, L"exch01");  // only the case differs: nothing written
    EXPECT_EQ(host.Apply(), 1);
  }
  // The params were not marked changed, so the case-only difference counted as none.
  EXPECT_EQ(store.Rules().GetConfigChanged(), 0);
  {
    CRulesExch2kConfig page;
    page.SetData(&store.Rules());
    pagetest::PageHost host(page, CRulesExch2kConfig::IDD, L"Exchange Server");
    // The surrounding spaces are dropped when stored (see 399), and the lower case is kept.
    uitest::SetText(host.Page(), kServer, L"  exch02.example.test  ");
    uitest::SetText(host.Page(), kWebPort, L"8080");
    host.Screenshot("rules-exchange-page");
    // Checks the browse picture while the page is shown, before Apply.
    ExpectBrowsePicture(host.Page(), "rules-exchange-browse-button");
    EXPECT_EQ(host.Apply(), 1);
  }
  auto after = store.SaveAndReload();
  EXPECT_EQ(after[L"RulesControlThread"][L"TNEFConversionServer"], Q("exch02.example.test"));
  EXPECT_EQ(after[L"RulesControlThread"][L"TNEFConversionPort"], "8080");
}

// "..." picks a computer under the page's own prompt: this machine's name heads the list beside the hosts the
// resolver knows; a row picked or a name typed, upper-cased, becomes the server name; a path typed is refused
// in the picker and never reaches the field; Cancel leaves the field as it was.
TEST_F(RulesPages, ExchangeServerBrowsePicksAComputerNeverAPath) {
  // GetComputerNameW takes the buffer size in characters, including the terminator, and writes the
  // name's length back into size.
  WCHAR local[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(local, &size));
  CString localUpper(local);
  // The field expected after picking row 0, since the picker upper-cases the name it returns.
  localUpper.MakeUpper();
  const std::wstring refusal =
      L"Please enter the name or IP address of a computer (letters, digits, \"-\" and \".\"), not a folder path.";
  struct Case {
    int row;               // the list row picked first, -1 for none
    std::wstring typed;    // then typed into the entry (empty: left as the row put it)
    bool refused;          // the picker says so and stays open; then cancelled
    std::wstring field;    // the server field afterwards
  };
  // Row 0 gives the local name; a typed name is trimmed and upper-cased; an IP address is kept;
  // the work folder, a "\\" name and a name with a space are refused, leaving the seeded EXCH01.
  const Case cases[] = {
      {0, L"", false, localUpper.GetString()},
      {-1, L"  exch02.example.test ", false, L"EXCH02.EXAMPLE.TEST"},
      {-1, L"10.0.0.7", false, L"10.0.0.7"},
      {-1, amwin::FromUtf8(work_), true, L"EXCH01"},
      {-1, L"\\\\EXCH03", true, L"EXCH01"},
      {-1, L"exch 03", true, L"EXCH01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.typed) + " row " + std::to_string(c.row));
    uitest::ClearBoxes();
    // Registered before the picker opens, and only for cases that expect the refusal.
    if (c.refused) uitest::AnswerBox(refusal, IDOK);
    StoredSettings store(SendServiceConfig(), Seed());
    {
      CRulesExch2kConfig page;
      page.SetData(&store.Rules());
      pagetest::PageHost host(page, CRulesExch2kConfig::IDD, L"Exchange Server");
      CWnd* p = host.Page();
      // Runs inside the picker when the browse click at 460 opens it modally; the click returns
      // only after this handler has closed it.
      uitest::OnNextModal([&](CWnd* d) {
        EXPECT_EQ(std::wstring(uitest::Text(d, CComputerPickerDlg::kPrompt).GetString()),
                  L"Select a remote server running Tessaly Email Filter");
        EXPECT_EQ(uitest::Text(d, CComputerPickerDlg::kName), CString(L"EXCH01")) << "the field's name to start";
        auto* list = static_cast<CListBox*>(uitest::Control(d, CComputerPickerDlg::kList));
        // More than one row: the local name plus the names from the hosts database.
        ASSERT_GT(list->GetCount(), 1);
        CString first;
        list->GetText(0, first);
        EXPECT_EQ(first, CString(local));
        EXPECT_NE(list->FindStringExact(-1, L"localhost"), LB_ERR) << "the hosts database's names";
        if (c.row >= 0) {
          uitest::Select(d, CComputerPickerDlg::kList, c.row);
          // Selecting a row copies its text into the name entry.
          EXPECT_EQ(uitest::Text(d, CComputerPickerDlg::kName), first);
        }
        if (!c.typed.empty()) uitest::SetText(d, CComputerPickerDlg::kName, c.typed.c_str());
        uitest::Screenshot(d, "rules-exchange-computer-picker");
        uitest::Click(d, IDOK);
        // After a refusal the picker stays open with focus on the entry; Cancel then closes it,
        // leaving the field unchanged.
        if (c.refused) {
          EXPECT_TRUE(uitest::Focused(d, CComputerPickerDlg::kName));
          uitest::Click(d, IDCANCEL);
        }
      });
      uitest::Click(p, kServerBrowse);
      EXPECT_EQ(std::wstring(uitest::Text(p, kServer).GetString()), c.field);
      EXPECT_EQ(uitest::Boxes().size(), c.refused ? 1u : 0u);
      EXPECT_EQ(host.Apply(), 1);
    }
    // Whatever the field shows is stored as is, quoted.
    EXPECT_EQ(store.SaveAndReload()[L"RulesControlThread"][L"TNEFConversionServer"], Q(amwin::ToUtf8(c.field)));
  }
  // A double click on a row takes it at once; Cancel afterwards leaves the field.
  StoredSettings store(SendServiceConfig(), Seed());
  CRulesExch2kConfig page;
  page.SetData(&store.Rules());
  pagetest::PageHost host(page, CRulesExch2kConfig::IDD, L"Exchange Server");
  uitest::OnNextModal([&](CWnd* d) {
    auto* list = static_cast<CListBox*>(uitest::Control(d, CComputerPickerDlg::kList));
    // The last argument makes the selection a double click, which takes the row without OK.
    amui::InputListBoxSelect(list->m_hWnd, list->FindStringExact(-1, L"localhost"), true);
  });
  uitest::Click(host.Page(), kServerBrowse);
  // The row is taken upper-cased, as rows picked with OK are.
  EXPECT_EQ(uitest::Text(host.Page(), kServer), CString(L"LOCALHOST"));
  uitest::OnNextModal([](CWnd* d) { uitest::Click(d, IDCANCEL); });
  uitest::Click(host.Page(), kServerBrowse);
  EXPECT_EQ(uitest::Text(host.Page(), kServer), CString(L"LOCALHOST")) << "Cancel leaves the field";
}

}  // namespace
