// The certificate generation dialog's refusals under Xvfb: a folder missing, on memory or read-only, a blank
// field, a country the generator refuses keep the dialog open with the focus on the field and write nothing;
// Browse takes only a folder that passes (with "/" appended); the country takes two letters.
#include "monitor/certificates/tests/GenerateDialogFixture.h"

namespace {

using namespace generatetest;

// A suite name of this file's own: the module's test files share one program.
class GenerateRefusals : public GenerateDialog {};

// One dialog takes every case in turn. The mounts come first so that the folders exist before any
// case names them: a 1 MB tmpfs stands for a folder on memory, and a bind mount of "source" stands
// for a read-only folder.
TEST_F(GenerateRefusals, RefusalsKeepTheDialogOpenOnTheFieldAndWriteNothing) {
  const std::string ram = MakeFolder("ram");
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  const std::string source = MakeFolder("source");
  const std::string readOnly = MakeFolder("readonly");
  // Linux ignores MS_RDONLY on the first bind. The read-only flag takes effect only in the second
  // call, which remounts the bind with MS_BIND | MS_REMOUNT | MS_RDONLY.
  ASSERT_TRUE(Mount(source.c_str(), readOnly, nullptr, MS_BIND));
  ASSERT_TRUE(Mount(nullptr, readOnly, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY));
  struct Case {
    CString folder;
    // The control whose text is replaced with blanks only, so the dialog must trim it and find the
    // field empty.
    int blankField;          // 0: none
    const wchar_t* country;
    // The exact text the box must show; AnswerBox is also given this text for the box it answers.
    std::wstring message;
    // The control that must hold the focus after the refusal; IDOK means the focus is not checked.
    int focus;
  };
  // The first five cases are folder refusals: an empty path, a missing path, a relative path, the
  // tmpfs folder and the read-only folder. The read-only message names the folder with "/"
  // appended. Next come three blanked required fields, and last a one-letter country that only the
  // generator refuses.
  const Case cases[] = {
      {L"", 0, L"DE", L"Invalid path. Please enter a valid path.", kFolder},
      {C(base_ + "/missing"), 0, L"DE", L"Invalid path. Please enter a valid path.", kFolder},
      {L"out", 0, L"DE", L"Invalid path. Please enter a valid path.", kFolder},
      {C(ram), 0, L"DE",
       L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
       L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.",
       kFolder},
      {C(readOnly), 0, L"DE",
       L"You do not have write permission for the selected folder: " + std::wstring(C(readOnly + "/").GetString()) +
           L"\r\nPlease select another folder with write permission.",
       kFolder},
      {C(out_), kCommonName, L"DE", kFillInAll, kCommonName},
      {C(out_), kTown, L"DE", kFillInAll, kTown},
      {C(out_), kContactEmail, L"DE", kFillInAll, kContactEmail},
      {C(out_), 0, L"D", kNotCreated, IDOK},
  };
  // One dialog takes every refusal in turn: it stays open after each.
  CCertificateGenerateDlg dialog;
  dialog.SetCertificateFolder(C(certs_));
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    // Self-signed is chosen once; the mode stays for every case.
    uitest::Click(d, kSelfSigned);
    for (const Case& c : cases) {
      SCOPED_TRACE(amwin::ToUtf8(c.message));
      uitest::ClearBoxes();
      uitest::SetText(d, kFolder, c.folder);
      FillSubject(d, c.country);
      // The field is overwritten after FillSubject, so only that field is blank.
      if (c.blankField != 0) uitest::SetText(d, c.blankField, L" \t ");
      // The answer is arranged before the click that raises the box.
      uitest::AnswerBox(c.message, IDOK);
      uitest::Click(d, IDOK);
      // The folder field is still visible only while the dialog is still open.
      EXPECT_TRUE(uitest::Visible(d, kFolder)) << "still open";
      if (c.focus != IDOK) {
        EXPECT_TRUE(uitest::Focused(d, c.focus));
      }
      // This is the first blank-field case, so the picture shows the focus on the common name.
      if (&c == cases + 5) uitest::Screenshot(d, "generate-certificate-refused");
      // The boxes are cleared at the start of each case, so exactly one box means one refusal per
      // click.
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, c.message);
      EXPECT_EQ(uitest::Boxes()[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
      // Both folders are checked because a request would leave its key in the certificate folder.
      EXPECT_TRUE(Files(out_).empty());
      EXPECT_TRUE(Files(certs_).empty());
    }
    // Cancel is what ends the loop, so the result must be IDCANCEL.
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(GenerateRefusals, BrowseTakesOnlyAFolderThatPassesAndTheCountryTakesTwoLetters) {
  const std::string ram = MakeFolder("ram");
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  CCertificateGenerateDlg dialog;
  dialog.SetCertificateFolder(C(certs_));
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    // The picker opens on the folder field's text, which the first handler checks.
    uitest::SetText(d, kFolder, C(base_));
    // The handler runs when the picker opens during the Browse click below.
    uitest::OnNextModal([&](CWnd* picker) {
      EXPECT_EQ(uitest::Text(picker, CFolderPickerDlg::kPath), C(base_));
      uitest::SetText(picker, CFolderPickerDlg::kPath, C(ram));
      uitest::Click(picker, IDOK);
    });
    uitest::AnswerBox(L"You have selected a folder on an invalid disk drive.", IDOK);
    uitest::Click(d, kBrowse);
    // The refused folder does not replace the field's text.
    EXPECT_EQ(uitest::Text(d, kFolder), C(base_)) << "a refused folder leaves the field";
    EXPECT_TRUE(uitest::Focused(d, kFolder));
    uitest::OnNextModal([&](CWnd* picker) {
      uitest::SetText(picker, CFolderPickerDlg::kPath, C(out_));
      uitest::Click(picker, IDOK);
    });
    // The second Browse click takes out_ and stores it with "/" appended.
    uitest::Click(d, kBrowse);
    EXPECT_EQ(uitest::Text(d, kFolder), C(out_ + "/"));
    uitest::SetText(d, kCountry, L"");
    uitest::Focus(d, kCountry);
    // Typing three letters leaves two, as typed: "gbr" becomes "gb".
    uitest::Type("gbr");
    EXPECT_EQ(uitest::Text(d, kCountry), CString(L"gb"));
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // The boxes are never cleared in this test, so this single box is the tmpfs refusal.
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(dialog.m_strOutputFolder, C(out_ + "/"));
  EXPECT_TRUE(Files(out_).empty()) << "Cancel generates nothing";
}

}  // namespace
