// The queue editor under Xvfb: the refusals of OK (text, focus, the dialog kept open), the 1654 notice once
// over the limit, the administrators' check boxes as drawn, an existing queue's management shown and the audit
// switch.
#include <gtest/gtest.h>

#include <sys/mount.h>


#include "Common/Gui/GuiResources.h"
#include "family/kyr/amSubFolderUtils.h"
#include "monitor/queues/CDlgConfigQueueAction.h"
#include "monitor/queues/CDlgEditQueue.h"
#include "monitor/queues/tests/QueuePageFixture.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/Gdi.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using namespace queuetest;
using E = CDlgEditQueue;
using A = CDlgConfigQueueAction;

// The character refusal text, which the cases also expect for an empty name and for a name of
// spaces only; neither of those gets a message of its own.
const wchar_t* const kBadName = L"Queue Names can only contain Alpha-Numeric characters and _-:[]{}(),.";

// Each case fills in the name and the folder and may switch on management. It then presses OK and
// expects exactly one box with the given text. A final Cancel must be what ends the dialog, which
// shows that the refusal kept it open.
TEST_F(QueueEditor, RefusalsOfOk) {
  const std::string ro = MakeFolder("readonly");
  // A read-only tmpfs gives a folder that exists but cannot be written, which triggers the
  // write-permission message. The ASSERT ends the test where mounting is not allowed.
  ASSERT_TRUE(Mount("tmpfs", ro, "tmpfs", MS_RDONLY, "size=1m"));
  // One character over CalcFolderPathMaxLen, so the length refusal fires; its expected text embeds
  // both deep.size() and the limit.
  const std::string deep =
      kyrtest::MakeFolderOfLength(base_, static_cast<size_t>(amSubFolderUtils::CalcFolderPathMaxLen()) + 1);
  ASSERT_FALSE(deep.empty());
  // Spam's folder exists and is writable, so cases that use it can fail only on the name or the
  // action.
  const std::string good = folders_["Spam"];
  struct Case {
    std::wstring name;
    std::string folder;
    bool management;  // on, with no action chosen
    std::wstring box;
    int focus;
  };
  // 51 q's, or 50 q's plus ';', are both refused for length, so length wins over a bad character.
  // One CJK character plus 50 q's is 51 characters and is refused although such characters pass
  // elsewhere. "sPAM" shows that the duplicate check ignores case. An empty path and a missing
  // folder share one message.
  const Case cases[] = {
      {L"", good, false, kBadName, E::kName},
      {L"   ", good, false, kBadName, E::kName},
      {std::wstring(51, L'q'), good, false, L"Please enter a valid Queue Name (Less than 50 characters)", E::kName},
      // The length is judged before the characters.
      {std::wstring(50, L'q') + L";", good, false, L"Please enter a valid Queue Name (Less than 50 characters)",
       E::kName},
      {L"\u540d" + std::wstring(50, L'q'), good, false, L"Please enter a valid Queue Name (Less than 50 characters)",
       E::kName},
      {L"a;b", good, false, kBadName, E::kName},
      {L"o'brien", good, false, kBadName, E::kName},
      {L"mail@host", good, false, kBadName, E::kName},
      {L"Spam\u00a4", good, false, kBadName, E::kName},
      {L"2\u00d73", good, false, kBadName, E::kName},
      {L"sPAM", good, false, L"Queue name already exists", E::kName},
      {L"New", "", false, L"Empty Queue path. Please enter a valid Queue path.", E::kFolder},
      {L"New", base_ + "/missing", false, L"Empty Queue path. Please enter a valid Queue path.", E::kFolder},
      {L"New", ro, false, L"No write permission to this folder, please select valid folder", E::kFolder},
      {L"New", deep, false,
       L"Queue path is too long (" + std::to_wstring(deep.size()) + L"). Please enter a valid Queue path (less than " +
           std::to_wstring(amSubFolderUtils::CalcFolderPathMaxLen()) + L" characters).",
       E::kFolder},
      {L"New", good, true, L"Please choose an action for automated queue management.", E::kAction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.name) + " " + c.folder);
    // Empties the record of boxes so that Boxes() holds only this case's messages.
    uitest::ClearBoxes();
    E editor;
    Prepare(editor);
    // Replies IDOK to the box with this text, which returns control to the still-open dialog.
    uitest::AnswerBox(c.box, IDOK);
    const INT_PTR result = uitest::RunModal(editor, [&](CWnd* e) {
      uitest::SetText(e, E::kName, c.name.c_str());
      uitest::SetText(e, E::kFolder, C(c.folder));
      if (c.management) uitest::Click(e, E::kManagement);
      uitest::Click(e, IDOK);
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, c.box);
      // The kAction case is left out of the focus check.
      if (c.focus != E::kAction) {
        EXPECT_TRUE(uitest::Focused(e, c.focus));
      }
      uitest::Click(e, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
  }
}

// Characters above 255 are not judged (only letters, digits, white space and the listed marks of the first 256
// are allowed there), so a name in another script passes; accented letters are letters in any host locale.
TEST_F(QueueEditor, NamesThatPass) {
  // The list covers CJK text, every allowed mark, and accented Latin letters, upper and lower
  // case.
  for (const wchar_t* name : {L"Spam\u540d", L"\u8fc7\u6ee4 Q", L"In-bound_1:[a]{b}(c),d.", L"Caf\u00e9",
                              L"Z\u00fcrich Held", L"\u00c6r\u00f8 \u00df"}) {
    SCOPED_TRACE(amwin::ToUtf8(name));
    uitest::ClearBoxes();
    E editor;
    Prepare(editor);
    const INT_PTR result = uitest::RunModal(editor, [&](CWnd* e) {
      uitest::SetText(e, E::kName, name);
      uitest::SetText(e, E::kFolder, C(folders_["Held"]));
      // Only the first name begins with 'S', so exactly one screenshot is taken.
      if (name[0] == L'S') uitest::Screenshot(e, "queue-editor-name-in-another-script");
      uitest::Click(e, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(uitest::Boxes().empty());
    // The accepted name is stored exactly as typed.
    EXPECT_EQ(editor.m_strName, CString(name));
  }
}

TEST_F(QueueEditor, TheAlertArrowsStepTheCountWithinItsRange) {
  E editor;
  Prepare(editor);
  uitest::RunModal(editor, [](CWnd* e) {
    // Check gives 1 when ticked. Alerts are switched on only if they are off, so the count field
    // is editable either way.
    if (uitest::Check(e, E::kAlerts) != 1) uitest::Click(e, E::kAlerts);
    uitest::SetText(e, E::kAlertCount, L"1");
    // From 1, one step up gives 2 and two steps down stop at 1. At 100000, a step up stays at
    // 100000.
    uitest::SpinArrow(e, E::kAlertSpin, true);
    EXPECT_EQ(uitest::Text(e, E::kAlertCount), CString(L"2"));
    uitest::SpinArrow(e, E::kAlertSpin, false);
    uitest::SpinArrow(e, E::kAlertSpin, false);
    EXPECT_EQ(uitest::Text(e, E::kAlertCount), CString(L"1"));
    uitest::SetText(e, E::kAlertCount, L"100000");
    uitest::SpinArrow(e, E::kAlertSpin, true);
    EXPECT_EQ(uitest::Text(e, E::kAlertCount), CString(L"100000"));
    uitest::Click(e, IDCANCEL);
  });
}

// An alert count the user cannot edit never keeps OK from passing: stored over 100000 (or below 1) with alerts
// off, or typed with real keys before auditing turns alerts off; the disabled field then holds the default. The
// count field takes digits only.
TEST_F(QueueEditor, AnAlertCountBehindItsSwitchNeverRefusesOk) {
  struct Case {
    const char* name;
    BOOL alerts;
    int stored;
    bool typedThenAudit;
  };
  const Case cases[] = {{"stored 100001, alerts off", FALSE, 100001, false},
                        {"stored 0, alerts off", FALSE, 0, false},
                        {"typed 0, then auditing", TRUE, 500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::ClearBoxes();
    E editor;
    Prepare(editor);
    // Stored values are set before RunModal, so the dialog opens with them.
    editor.m_bAlerts = c.alerts;
    editor.m_nAlertCount = c.stored;
    const INT_PTR result = uitest::RunModal(editor, [&](CWnd* e) {
      uitest::SetText(e, E::kName, L"Quarantine");
      uitest::SetText(e, E::kFolder, C(folders_["Held"]));
      if (c.typedThenAudit) {
        CWnd* count = uitest::Control(e, E::kAlertCount);
        RECT r;
        count->GetClientRect(&r);
        // A real pointer click at the field's centre gives it the focus, so the typed keys land
        // there after Ctrl+A selects the old text.
        uitest::PointerClick(count->GetSafeHwnd(), r.right / 2, r.bottom / 2);
        uitest::CtrlKey('a');
        uitest::Type("-x0");
        // From "-x0" only "0" remains, because the field drops the minus sign and the letter.
        EXPECT_EQ(uitest::Text(e, E::kAlertCount), CString(L"0"));
        CWnd* audit = uitest::Control(e, E::kAudit);
        audit->GetClientRect(&r);
        uitest::PointerClick(audit->GetSafeHwnd(), 6, r.bottom / 2);
        // The alert box turning off is waited for rather than read at once, as it follows from the
        // audit click.
        ASSERT_TRUE(uitest::WaitFor([&] { return uitest::Check(e, E::kAlerts) == 0; }));
      }
      EXPECT_FALSE(uitest::Enabled(e, E::kAlertCount));
      // The disabled field shows 10000 whether the stored value was 100001 or 0, or 0 was typed.
      EXPECT_EQ(uitest::Text(e, E::kAlertCount), CString(L"10000"));
      uitest::Screenshot(e, std::string("queue-editor-alerts-off-") + (c.typedThenAudit ? "typed" : "stored"));
      CWnd* ok = uitest::Control(e, IDOK);
      RECT r;
      ok->GetClientRect(&r);
      uitest::PointerClick(ok->GetSafeHwnd(), r.right / 2, r.bottom / 2);
      // If any box appears within 1000 ms, OK was refused. Cancel then ends the dialog so the run
      // finishes, and the IDOK check below fails.
      if (uitest::WaitFor([] { return !uitest::Boxes().empty(); }, 1000)) uitest::Click(e, IDCANCEL);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(uitest::Boxes().empty());
    EXPECT_FALSE(editor.m_bAlerts);
    EXPECT_EQ(editor.m_nAlertCount, 10000);
  }
}

TEST_F(QueueEditor, AnActionMustBeConfiguredAndOneOverTheLimitIsNoted) {
  struct Case {
    int limit;
    int count;
    bool configure;
    std::wstring box;
    INT_PTR result;
  };
  // First case: no action configured, so a refusal, and Cancel ends the dialog. With limit 1 and
  // one queue already managed, this queue makes two, more than 1, so the notice appears. With
  // limit 2 it makes two, not more, so no box appears.
  const Case cases[] = {
      {60, 0, false, L"Please configure the automated action on the queue.", IDCANCEL},
      {1, 1, true, L"You have configured Auto Queue Management for more than 1 queues. Performance may degrade.", IDOK},
      {2, 1, true, L"", IDOK},
  };
  for (const Case& c : cases) {
    uitest::ClearBoxes();
    E editor;
    Prepare(editor);
    editor.m_nManagementLimit = c.limit;
    editor.m_nManagementCount = c.count;
    // Only an expected box gets an answer; the third case registers none.
    if (!c.box.empty()) uitest::AnswerBox(c.box, IDOK);
    const INT_PTR result = uitest::RunModal(editor, [&](CWnd* e) {
      uitest::SetText(e, E::kName, L"  Zürich queue_(1).[x]{y}:-,  ");
      uitest::SetText(e, E::kFolder, C(folders_["Spam"]));
      uitest::Click(e, E::kManagement);
      uitest::Select(e, E::kAction, 0);  // Release
      if (c.configure) {
        Configure(e, [](CWnd* a) {
          // With index 0 chosen, the action dialog hides its log option.
          EXPECT_FALSE(uitest::Visible(a, A::kLog));
          uitest::Click(a, A::kDelay);
          uitest::Click(a, IDOK);
        });
      }
      uitest::Click(e, IDOK);
      if (c.result == IDCANCEL) uitest::Click(e, IDCANCEL);
    });
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(uitest::Boxes().size(), c.box.empty() ? 0u : 1u);
    if (result == IDOK) {
      EXPECT_EQ(editor.m_strName, CString(L"Zürich queue_(1).[x]{y}:-,"));
      EXPECT_EQ(editor.m_strFolder, C(folders_["Spam"]));
      EXPECT_EQ(editor.m_bNewManagement, TRUE);
      // When the notice shows, its icon is the information icon; when no box shows, both sides are
      // 0.
      EXPECT_EQ(uitest::Boxes().empty() ? 0u : uitest::Boxes()[0].type & MB_ICONMASK,
                uitest::Boxes().empty() ? 0u : static_cast<UINT>(MB_ICONINFORMATION));
    }
  }
}

// Where the opaque pixels of image `index` of a strip (`width` pixels an image, magenta transparent) show whole
// in `shot`; false when nowhere.
bool FindStripImage(const amui::PixelImage& shot, const amui::PixelImage& strip, int index, int width) {
  // Reads one pixel with alpha masked off, so only the RGB values are compared.
  auto at = [](const amui::PixelImage& image, int x, int y) {
    return image.argb[static_cast<size_t>(y * image.width + x)] & 0xFFFFFFu;
  };
  // Tries every placement in which the strip height and one image width fit inside the shot. For
  // example, index 2 with width 18 reads strip columns 36 to 53.
  for (int top = 0; top + strip.height <= shot.height; ++top) {
    for (int left = 0; left + width <= shot.width; ++left) {
      bool whole = true;
      for (int y = 0; whole && y < strip.height; ++y) {
        for (int x = 0; whole && x < width; ++x) {
          const uint32_t want = at(strip, index * width + x, y);
          // Strip pixels equal to 0xFF00FF match anything; every other pixel must equal the shot's
          // pixel exactly.
          whole = want == 0xFF00FFu || want == at(shot, left + x, top + y);
        }
      }
      if (whole) return true;
    }
  }
  return false;
}

// The administrators' tree takes its check boxes from bitmap 222, 18 pixels an image, and draws them.
TEST_F(QueueEditor, TheAdministratorsCheckBoxesComeFromTheirOwnStrip) {
  E editor;
  Prepare(editor);
  // With only bob listed, the checks below expect one drawn unchecked box and one checked box.
  editor.m_lstQueueAdmins.RemoveAll();
  editor.m_lstQueueAdmins.AddTail(L"bob");
  CBitmap strip;
  // The bitmap comes from the same resource module the dialog uses, and the CBitmap owns the
  // handle.
  ASSERT_TRUE(strip.Attach(LoadBitmapW(amGuiResources(), MAKEINTRESOURCEW(E::kAdminImages))));
  const amui::PixelImage& images = static_cast<HBITMAP>(strip)->image;
  ASSERT_EQ(images.width, 3 * 18);
  uitest::RunModal(editor, [&](CWnd* e) {
    auto* tree = static_cast<CQueuesCtrl*>(uitest::Control(e, E::kAdmins));
    CImageList* states = tree->GetImageList(TVSIL_STATE);
    ASSERT_NE(states, nullptr);
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(states->GetSafeHandle(), &cx, &cy));
    EXPECT_EQ(cx, 18);
    EXPECT_EQ(cy, 18);
    EXPECT_EQ(states->GetImageCount(), 3);
    const amui::PixelImage shot = uitest::ScreenshotPixels(tree, "queue-editor-administrators");
    EXPECT_TRUE(FindStripImage(shot, images, CQueuesCtrl::kUnchecked, 18)) << "ann's empty box";
    EXPECT_TRUE(FindStripImage(shot, images, CQueuesCtrl::kChecked, 18)) << "bob's ticked box";
    uitest::Click(e, IDCANCEL);
  });
}

TEST_F(QueueEditor, AnExistingQueueShowsItsManagementAndAnAuditQueueOnlyDeletes) {
  E editor;
  Prepare(editor);
  editor.m_bAddMode = FALSE;
  editor.m_strName = L"Spam";
  editor.m_strFolder = C(folders_["Spam"]);
  // Removes Spam from the other names so that its own name is not refused as a duplicate.
  editor.m_lstOtherQueues.RemoveAt(editor.m_lstOtherQueues.Find(L"Spam"));
  // These stored values must appear as "Move To Held" and as the action dialog's ticks and its
  // 06:00 and 18:30 rows.
  editor.m_strManagement = L"3;Held;1";
  editor.m_strProfile = L"2;2;06:00;18:30;1";
  editor.m_nManagementCount = 1;
  editor.m_bAlerts = TRUE;
  editor.m_nAlertCount = 500;
  uitest::RunModal(editor, [&](CWnd* e) {
    EXPECT_NE(uitest::Control(e, E::kName)->GetStyle() & ES_READONLY, 0u);
    EXPECT_NE(uitest::Control(e, E::kFolder)->GetStyle() & ES_READONLY, 0u);
    EXPECT_EQ(uitest::Text(e, E::kAction), CString(L"Move To Held"));
    Configure(e, [](CWnd* a) {
      EXPECT_EQ(uitest::Check(a, A::kTimes), 1);
      EXPECT_EQ(uitest::Check(a, A::kLog), 1);
      EXPECT_EQ(uitest::Check(a, A::kNotify), 1);
      EXPECT_EQ(Rows(a, A::kTimeList), (std::vector<std::wstring>{L"06:00", L"18:30"}));
      uitest::Screenshot(a, "queue-action-dialog");
      uitest::Click(a, IDCANCEL);
    });
    // Auditing: only "Delete", chosen and fixed; alerts off. Back: the move again, alerts on.
    uitest::Click(e, E::kAudit);
    EXPECT_EQ(static_cast<CComboBox*>(uitest::Control(e, E::kAction))->GetCount(), 1);
    EXPECT_EQ(uitest::Text(e, E::kAction), CString(L"Delete"));
    EXPECT_FALSE(uitest::Enabled(e, E::kAction));
    EXPECT_EQ(uitest::Check(e, E::kAlerts), 0);
    uitest::Screenshot(e, "queue-editor-audit");
    uitest::Click(e, E::kAudit);
    EXPECT_EQ(uitest::Text(e, E::kAction), CString(L"Move To Held"));
    EXPECT_EQ(uitest::Check(e, E::kAlerts), 1);
    // The third click leaves auditing on, so OK saves the delete-only management as "2;1".
    // m_bNewManagement is FALSE for this queue, which was loaded with management.
    uitest::Click(e, E::kAudit);
    uitest::Click(e, IDOK);
  });
  EXPECT_EQ(editor.m_bAudit, TRUE);
  EXPECT_EQ(editor.m_strManagement, CString(L"2;1"));
  EXPECT_EQ(editor.m_bNewManagement, FALSE);
}

}  // namespace AM_UNITY_ID
}  // namespace
