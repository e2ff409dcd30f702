// The ESMTP commands page and the remote user authentication page under Xvfb, alone and together: notes and
// questions, AUTH switched on for users, the users' import, the entry dialog's refusals, and the store
// reloaded and compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "monitor/connections/CAuthenticatedUsersDlg.h"
#include "monitor/connections/CEditAuthUser.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/receive/CESMTPCommandsDlg.h"
#include "platform/win/Utf8.h"

namespace {

using enum CAuthenticatedUsersDlg::Control;
using enum CESMTPCommandsDlg::Control;

// Baseline that each test edits and compares against: LOGIN and PLAIN follow `auth`, CRAM-MD5 is
// off, pipelining is on, and chunking and TLS are off.
ReceiveServiceConfig Initial(bool auth) {
  ReceiveServiceConfig config;
  config.setIsAuthLoginEnabled(auth);
  config.setIsAuthPlainEnabled(auth);
  config.setIsAuthCRAMMD5Enabled(false);
  config.setIsPipeliningEnabled(true);
  config.setIsChunkingEnabled(false);
  config.setIsTLSEnabled(false);
  return config;
}

class AuthPages : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    // The recorded boxes and queued file-dialog answers are cleared, so each test's box count
    // starts at zero.
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
  }
};

TEST_F(AuthPages, EsmtpSwitchesWithTheirNotesReachTheStore) {
  pagetest::StoredConfig store(Initial(true), 0);
  CESMTPCommandsDlg page;
  page.SetData(&store.Manager(), &store.Params());
  {
    pagetest::PageHost host(page, CESMTPCommandsDlg::IDD, L"ESMTP Commands");
    CWnd* p = host.Page();
    // "More Info" is a link: blue, underlined, with the hand cursor.
    auto* more = dynamic_cast<CStaticEx*>(uitest::Control(p, kMoreInfo));
    // ASSERT stops the test here, so a missing or differently typed control is never dereferenced.
    ASSERT_NE(nullptr, more);
    // COLORREF stores red in the low byte, so 0xFF0000 is pure blue.
    EXPECT_EQ(more->GetTextColor(), 0xFF0000u);
    EXPECT_TRUE(more->GetLogFont().lfUnderline);
    EXPECT_EQ(uitest::Check(p, kPipelining), 1);
    uitest::Click(p, kPipelining);  // off: no note
    // Each answer is registered before the click that raises its message box.
    uitest::AnswerBox(L"Some external servers do not fully support pipelining or chunking!", IDOK);
    uitest::Click(p, kChunking);
    uitest::AnswerBox(L"A certificate must be installed to use the TLS and SMTPS encryption features.", IDOK);
    uitest::Click(p, kStartTLS);
    EXPECT_EQ(uitest::Check(p, kStartTLS), 1);
    uitest::Click(p, kAuthLogin);
    uitest::Click(p, kAuthPlain);  // no users: nothing asked
    host.Screenshot("esmtp-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  // Only the chunking note and the certificate note appear. Switching pipelining and the AUTH
  // mechanisms off asks nothing.
  EXPECT_EQ(uitest::Boxes().size(), 2u);
  // LOGIN and PLAIN were both clicked off and CRAM-MD5 was never on, which equals Initial(false)
  // apart from the three switches below.
  ReceiveServiceConfig expected = Initial(false);
  expected.setIsPipeliningEnabled(false);
  expected.setIsChunkingEnabled(true);
  expected.setIsTLSEnabled(true);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(AuthPages, AUserAddedWhileAuthIsOffSwitchesAuthOnThroughTheOtherPage) {
  // With every mechanism off, a user added on the users page must go through the ESMTP page to
  // switch AUTH on. The two pages are therefore linked both ways.
  pagetest::StoredConfig store(Initial(false));
  CESMTPCommandsDlg esmtp;
  CAuthenticatedUsersDlg users;
  esmtp.SetData(&store.Manager(), &store.Params());
  users.SetData(&store.Params());
  esmtp.SetRemoteUsersPage(&users);
  users.SetAuthCommandsPage(&esmtp);
  {
    pagetest::PageHost host(users, CAuthenticatedUsersDlg::IDD, L"Remote User Authentication");
    CWnd* p = host.Page();
    // Answering No lets the user be added; the question comes again at the next Add.
    uitest::AnswerBox(L"Remote User Authentication requires SMTP AUTH commands to be enabled.", IDNO);
    uitest::OnNextModal([](CWnd* e) {
      uitest::SetText(e, CEditAuthUser::kUser, L"ann");
      uitest::SetText(e, CEditAuthUser::kPassword, L"secret1");
      uitest::SetText(e, CEditAuthUser::kConfirm, L"secret1");
      uitest::Click(e, IDOK);
    });
    // First Add: the question is answered No and the modal entry then adds ann with secret1.
    uitest::Click(p, kAdd);
    // Second Add: the question is asked again and Yes switches AUTH on. The entry then reuses
    // "ann" and is refused as a duplicate, so ann keeps secret1.
    uitest::AnswerBox(L"Remote User Authentication requires SMTP AUTH commands to be enabled.", IDYES);
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    uitest::OnNextModal([](CWnd* e) {
      uitest::SetText(e, CEditAuthUser::kUser, L"ann");
      uitest::SetText(e, CEditAuthUser::kPassword, L"other12");
      uitest::SetText(e, CEditAuthUser::kConfirm, L"other12");
      uitest::Click(e, IDOK);
    });
    uitest::Click(p, kAdd);
    // Answering Yes switched at least one mechanism on through the linked ESMTP page.
    EXPECT_FALSE(esmtp.IsAllAuthDisabled());
    host.Screenshot("users-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  // Three boxes: the No question, the Yes question and the duplicate refusal.
  EXPECT_EQ(uitest::Boxes().size(), 3u);
  ReceiveServiceConfig expected = Initial(true);
  // Yes switches all three mechanisms on, including CRAM-MD5, which Initial leaves off.
  expected.setIsAuthCRAMMD5Enabled(true);
  expected.setAuthenticatedUsers({AuthenticatedUser(L"ann", L"secret1")});
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(AuthPages, ClearingTheLastMechanismWhileUsersExistAsks) {
  // Only LOGIN is on while a user exists, so clearing it would leave no mechanism and the page
  // asks first.
  ReceiveServiceConfig initial = Initial(false);
  initial.setIsAuthLoginEnabled(true);
  initial.setAuthenticatedUsers({AuthenticatedUser(L"ann", L"secret1")});
  pagetest::StoredConfig store(initial);
  CESMTPCommandsDlg esmtp;
  CAuthenticatedUsersDlg users;
  esmtp.SetData(&store.Manager(), &store.Params());
  users.SetData(&store.Params());
  esmtp.SetRemoteUsersPage(&users);
  pagetest::PageHost host(esmtp, CESMTPCommandsDlg::IDD, L"ESMTP Commands");
  uitest::AnswerBox(L"Are you sure you want to disable them all?", IDNO);
  uitest::Click(host.Page(), kAuthLogin);
  // Answering No keeps the mechanism checked.
  EXPECT_EQ(uitest::Check(host.Page(), kAuthLogin), 1);
  uitest::AnswerBox(L"Are you sure you want to disable them all?", IDYES);
  uitest::Click(host.Page(), kAuthLogin);
  // Answering Yes lets it be cleared.
  EXPECT_EQ(uitest::Check(host.Page(), kAuthLogin), 0);
  EXPECT_EQ(uitest::Boxes().size(), 2u);
}

TEST_F(AuthPages, UsersImportAllOrNothing) {
  std::string root = std::getenv("AM_ROOT");
  // Binary mode writes the CR LF exactly as given. The lowercase tag on Bob's line is accepted,
  // and the last line has no trailing CR LF.
  std::ofstream(root + "/users.txt", std::ios::binary) << "kyrauth;Bob;secret2\r\nKYRAUTH;ann;replaced\r\nKYRAUTH;cy;secret3";
  // The second line's five-character password makes the whole file invalid, so dan is not imported
  // either.
  std::ofstream(root + "/bad.txt", std::ios::binary) << "KYRAUTH;dan;secret4\r\nKYRAUTH;eve;12345\r\n";
  ReceiveServiceConfig initial = Initial(true);
  initial.setAuthenticatedUsers({AuthenticatedUser(L"ann", L"secret1")});
  pagetest::StoredConfig store(initial);
  CAuthenticatedUsersDlg users;
  users.SetData(&store.Params());
  {
    pagetest::PageHost host(users, CAuthenticatedUsersDlg::IDD, L"Remote User Authentication");
    uitest::AnswerFileDialog(amwin::FromUtf8(root + "/bad.txt"));
    uitest::AnswerBox(L"contains invalid authentication data", IDOK);
    uitest::Click(host.Page(), kImport);
    // Only the original ann remains after the refused file.
    EXPECT_EQ(users.m_list.GetItemCount(), 1);
    uitest::AnswerFileDialog(amwin::FromUtf8(root + "/users.txt"));
    uitest::OnNextModal([](CWnd* q) {
      // The replace question is a custom modal and is driven through its own control ids rather
      // than AnswerBox.
      EXPECT_EQ(uitest::Text(q, 1163), CString(L"The Remote User ann already exist. Do you want to replace it?"));
      uitest::Click(q, 1161);  // No: the stored password stays
    });
    uitest::AnswerBox(L"Remote User Authentication data successfully imported from the file", IDOK);
    uitest::Click(host.Page(), kImport);
    // Bob, ann and cy, with ann not replaced.
    EXPECT_EQ(users.m_list.GetItemCount(), 3);
    EXPECT_EQ(host.Apply(), 1);
  }
  ReceiveServiceConfig expected = initial;
  // The list is compared in this order: Bob, ann, cy, with ann keeping her original password.
  expected.setAuthenticatedUsers({AuthenticatedUser(L"Bob", L"secret2"), AuthenticatedUser(L"ann", L"secret1"),
                                  AuthenticatedUser(L"cy", L"secret3")});
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(AuthPages, UserEntryRefusals) {
  struct Case {
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* confirm;
    const wchar_t* message;
    // The control expected to hold focus after the refusal; 0 skips that check.
    int focus;
  };
  const Case cases[] = {
      {L"", L"secret1", L"secret1", L"Invalid user name or password. Please try again.", 0},
      {L"ann", L"", L"secret1", L"Invalid user name or password. Please try again.", 0},
      {L"ann", L"12345", L"12345", L"Password should have at least 6 characters.", 1072},
      {L"ann", L"secret1", L"Secret1", L"The passwords must be exactly the same. Please try again.", 1075},
  };
  for (const Case& c : cases) {
    CEditAuthUser dlg;
    // Boxes are cleared per case, so each case must raise exactly one refusal.
    uitest::ClearBoxes();
    uitest::AnswerBox(c.message, IDOK);
    EXPECT_EQ(uitest::RunModal(dlg, [&](CWnd* d) {
                uitest::SetText(d, CEditAuthUser::kUser, c.user);
                uitest::SetText(d, CEditAuthUser::kPassword, c.password);
                uitest::SetText(d, CEditAuthUser::kConfirm, c.confirm);
                uitest::Click(d, IDOK);
                if (c.focus != 0) {
                  EXPECT_TRUE(uitest::Focused(d, c.focus));
                }
                // A mismatched confirmation also empties the confirm field.
                if (c.focus == 1075) {
                  EXPECT_EQ(uitest::Text(d, CEditAuthUser::kConfirm), CString());
                }
                // The refusal leaves the dialog open, so Cancel closes it and RunModal returns
                // IDCANCEL.
                uitest::Click(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(uitest::Boxes().size(), 1u);
  }
}

}  // namespace
