// The blacklist page under Xvfb: entries added, edited, deleted and excluded, an import answered through the
// four-way question, a failed import that changes nothing, and the store reloaded and compared. The
// configuration's own entries keep their case until the page applies.
#include <gtest/gtest.h>

#include <fstream>

#include "monitor/connections/CBlackListExclusionDlg.h"
#include "monitor/connections/CDenyListDlg.h"
#include "monitor/connections/CEditAllowDenyEntryDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/win/Utf8.h"

namespace {

using enum CDenyListDlg::Control;



// Three entries with one capitalised address ("Foo.com") and one sender exclusion. The page lists
// "Foo.com" as "foo.com", yet the store keeps the capital unless the page applies a change.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setBlackListedDomains({BlackListedDomain(L"Foo.com", L"foo"), BlackListedDomain(L"bar.com", L"bar"),
                                BlackListedDomain(L"10.1", L"net")});
  config.setBlackListExclusions({BlackListExclusion(L"boss@foo.com", BlackListExclusion::SENDER)});
  return config;
}

// Reads each list row as "address=comment" from columns 0 and 1, in display order.
std::vector<CString> Rows(CWnd* p) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(p, kList));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0) + L"=" + list->GetItemText(i, 1));
  return rows;
}

// Writes the file in binary under AM_ROOT so the "\r\n" line ends reach the import unchanged. It
// returns a wide path, ready for the file dialog answer and for the expected message text.
std::wstring WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = std::string(std::getenv("AM_ROOT")) + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return amwin::FromUtf8(path);
}

// SetUp clears the recorded message boxes and any queued file dialog answers, so each test's
// Boxes() count starts from zero.
class BlacklistPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
  }
};

TEST_F(BlacklistPage, EditsAndAnImportReachTheStore) {
  pagetest::StoredConfig store(Initial());
  CDenyListDlg page;
  page.SetData(&store.Params());
  // Binding the page to the parameters leaves the stored entry's capitals intact.
  EXPECT_EQ(store.Params().getConfig().getBlackListedDomains()[0].getDomain(), L"Foo.com");
  // Five lines: NEW.example is new, foo.com and bar.com duplicate existing entries, and the type-2
  // line names the existing exclusion. The last line has no line end, so 192.168.1 never appears
  // among the rows.
  const std::wstring file = WriteFile("import.txt", "0;NEW.example;new\r\n0;foo.com;imported foo\r\n0;bar.com;imported bar\r\n"
                                                    "2;boss@foo.com;\r\n3;192.168.1;last line without an end: not read");
  {
    pagetest::PageHost host(page, CDenyListDlg::IDD, L"Blacklist");
    CWnd* p = host.Page();
    // Rows are sorted by address and shown lower-cased, and the first row starts selected.
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"10.1=net", L"bar.com=bar", L"foo.com=foo"}));
    EXPECT_EQ(uitest::Selection(p, kList), 0);
    auto* list = static_cast<CListCtrl*>(uitest::Control(p, kList));
    ASSERT_NE(nullptr, list->GetImageList(LVSIL_SMALL));
    // Every row, whatever its address, uses small image index 4.
    for (int row = 0; row < list->GetItemCount(); ++row) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE;
      item.iItem = row;
      ASSERT_TRUE(list->GetItem(&item));
      EXPECT_EQ(item.iImage, 4) << row;
    }
    // Add: lower-cased; another entry's address in other capitals is refused and the dialog comes back.
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    // Inside the edit dialog, OK with "BAR.com" is refused as a duplicate of "bar.com" despite the
    // different case. The queued answer dismisses the message and the dialog stays open, so the
    // second attempt in the same script is the one that adds the entry.
    uitest::OnNextModal([](CWnd* e) {
      uitest::SetText(e, CEditAllowDenyEntryDlg::kText, L"BAR.com");
      uitest::Click(e, IDOK);
      uitest::SetText(e, CEditAllowDenyEntryDlg::kText, L"Spam.Example");
      uitest::SetText(e, CEditAllowDenyEntryDlg::kComment, L"spam");
      uitest::Click(e, IDOK);
    });
    uitest::Click(p, kAdd);
    // The new entry is stored lower-cased, sorts last and becomes the selection at index 3.
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"10.1=net", L"bar.com=bar", L"foo.com=foo", L"spam.example=spam"}));
    EXPECT_EQ(uitest::Selection(p, kList), 3);
    // Edit "bar.com" into "Foo.com": refused, both rows stay.
    uitest::Select(p, kList, 1);
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    // The dialog opens prefilled with the selected row. After "Foo.com" is refused as a duplicate,
    // Cancel closes the dialog, so the list stays at four rows.
    uitest::OnNextModal([](CWnd* e) {
      EXPECT_EQ(uitest::Text(e, CEditAllowDenyEntryDlg::kText), CString(L"bar.com"));
      uitest::SetText(e, CEditAllowDenyEntryDlg::kText, L"Foo.com");
      uitest::Click(e, IDOK);
      uitest::Click(e, IDCANCEL);
    });
    uitest::Click(p, kEdit);
    EXPECT_EQ(Rows(p).size(), 4u);
    // Delete "10.1".
    uitest::Select(p, kList, 0);
    // The confirmation is answered Yes, which removes row 0, "10.1".
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(p, kDelete);
    // Import: the first duplicate answered "Yes to all" replaces both without a second question.
    uitest::AnswerFileDialog(file);
    // Only one question is scripted, although the file holds two duplicates. Clicking 1160 on the
    // first question is what lets bar.com be replaced without a second dialog.
    uitest::OnNextModal([](CWnd* q) {
      EXPECT_EQ(uitest::Text(q, 1163), CString(L"The entry foo.com already exist. Do you want to replace it?"));
      uitest::Click(q, 1160);
    });
    uitest::AnswerBox(L"Blacklist entries successfully imported from the file", IDOK);
    uitest::Click(p, kImport);
    // "10.1" is gone, both duplicates carry the imported comments, "NEW.example" is lower-cased,
    // and the entry added earlier stays.
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"bar.com=imported bar", L"foo.com=imported foo", L"new.example=new",
                                             L"spam.example=spam"}));
    host.Screenshot("blacklist-page");
    // Apply returns 1; PageHost then destroys the page at the end of the scope, before
    // SaveAndReload runs.
    EXPECT_EQ(host.Apply(), 1);
  }
  // Four boxes: the two duplicate refusals, the delete confirmation and the import success
  // message.
  EXPECT_EQ(uitest::Boxes().size(), 4u);
  ReceiveServiceConfig expected;
  expected.setBlackListedDomains({BlackListedDomain(L"bar.com", L"imported bar"),
                                  BlackListedDomain(L"foo.com", L"imported foo"), BlackListedDomain(L"new.example", L"new"),
                                  BlackListedDomain(L"spam.example", L"spam")});
  // An exclusion with exactly that address exists: the type-2 line adds none.
  expected.setBlackListExclusions({BlackListExclusion(L"boss@foo.com", BlackListExclusion::SENDER)});
  // Because the comparison runs after a fresh reload, it also shows that foo.com was written back
  // lower-cased.
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// The third line has an empty address. The two valid lines before it are not applied either, so a
// bad line rejects the whole file.
TEST_F(BlacklistPage, AFailedImportChangesNothing) {
  pagetest::StoredConfig store(Initial());
  CDenyListDlg page;
  page.SetData(&store.Params());
  const std::wstring file = WriteFile("bad.txt", "0;new.example;new\r\n0;foo.com;replaced\r\n0;;empty address\r\n");
  {
    pagetest::PageHost host(page, CDenyListDlg::IDD, L"Blacklist");
    uitest::AnswerFileDialog(file);
    uitest::OnNextModal([](CWnd* q) { uitest::Click(q, 1159); });
    uitest::AnswerBox(L"contains invalid blacklist data", IDOK);
    uitest::Click(host.Page(), kImport);
    // The rows are unchanged: new.example was not added, and foo.com keeps its own comment.
    EXPECT_EQ(Rows(host.Page()), (std::vector<CString>{L"10.1=net", L"bar.com=bar", L"foo.com=foo"}));
    host.Screenshot("blacklist-refused-import");
    EXPECT_EQ(host.Apply(), 1);
  }
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  // Only the beginning of the message, up to the file path and sentence, is checked; find()
  // returning 0 means it is a prefix.
  EXPECT_EQ(uitest::Boxes()[0].text.find(L"The imported file " + file + L" contains invalid blacklist data."), 0u);
  // Applying with nothing changed leaves the change flag at 0, so SaveAndReload writes nothing and
  // "Foo.com" keeps its capital in the store.
  EXPECT_EQ(store.Params().GetConfigChanged(), 0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
}

// A cancelled file dialog imports nothing, and exclusions deleted inside the exclusion dialog are
// dropped when that dialog is cancelled.
TEST_F(BlacklistPage, ExclusionsEditedOnlyByOKAndCancelledImportsChangeNothing) {
  pagetest::StoredConfig store(Initial());
  CDenyListDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CDenyListDlg::IDD, L"Blacklist");
    // The cancel answer must be queued before the click that opens the file dialog.
    uitest::CancelFileDialog();
    uitest::Click(host.Page(), kImport);
    // Deletes the only exclusion and then cancels; the unchanged configuration compared below
    // shows the deletion never reached the parameters.
    uitest::OnNextModal([](CWnd* d) {
      uitest::Select(d, CBlackListExclusionDlg::kList, 0);
      uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
      uitest::Click(d, CBlackListExclusionDlg::kDelete);
      uitest::Click(d, IDCANCEL);
    });
    uitest::Click(host.Page(), kExclude);
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(store.Params().GetConfigChanged(), 0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
}

}  // namespace
