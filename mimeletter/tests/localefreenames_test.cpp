// The names the model gives its files do not depend on the locale of the process that loads it: a rules host that
// never calls setlocale (the "C" locale) gets the same part and folder names as one in C.UTF-8.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

CStringW W(const std::string& utf8) { return lettertest::Wide(utf8); }
std::string U(const CStringW& wide) { return amwin::ToUtf8(wide.GetStdString()); }

class LocaleFreeNamesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(m_locale.Set()) << GetParam(); }
  CStringW Folder() const { return W(m_folder.Path()); }

  harness::ScopedLocale m_locale{LC_CTYPE, GetParam()};
  harness::TempFolder m_folder{"mimeletter-names-"};
};

// Letters of any script that the code page holds make a legal name; other characters (a sign, a script the code
// page lacks) make it a number.
TEST_P(LocaleFreeNamesTest, PartFileNamesKeepLettersOfTheCodePage) {
  const struct {
    std::string name;
    bool kept;
  } cases[] = {
      {"caf\xC3\xA9", true},                       // café
      {"na\xC3\xAFve r\xC3\xA9sum\xC3\xA9", true},  // naïve résumé
      {"\xC3\x86r\xC3\xB8", true},                  // Ærø
      {"\xC3\x9F" "e", true},                       // ße
      {"a\xC3\x97" "b", false},                     // a×b: a sign, not a letter
      {"\xD0\x96\xD1\x83\xD0\xBA", false},          // Жук: not in the code page
      {"a?b", false},
  };
  for (const auto& c : cases) {
    const std::string made = fs::path(U(CMimeLetter2::CreatePathString(Folder(), L"", Folder(), W(c.name), L"txt", 1)))
                                 .filename()
                                 .string();
    if (c.kept) {
      EXPECT_EQ(made, c.name + ".txt");
    } else {
      EXPECT_NE(made.substr(0, c.name.size()), c.name) << made;
      EXPECT_TRUE(made.ends_with(".txt")) << made;
    }
    EXPECT_EQ(CMimeLetter2::isLegalChar(W(c.name)) != FALSE, c.kept) << c.name;
  }
}

// Letters and digits of every script stay in an extraction name; signs and characters unsafe in a file name
// become '_'.
TEST_P(LocaleFreeNamesTest, ExtractionNamesKeepLettersAndDigitsOfEveryScript) {
  const struct {
    std::string name;
    std::string cleaned;
  } cases[] = {
      {"d\xC3\xA9j\xC3\xA0 \xD0\x96\xD1\x83\xD0\xBA.txt", "d\xC3\xA9j\xC3\xA0 \xD0\x96\xD1\x83\xD0\xBA.txt"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.doc", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.doc"},  // 日本語
      {"\xD9\xA1\xD9\xA2\xD9\xA3.pdf", "\xD9\xA1\xD9\xA2\xD9\xA3.pdf"},  // Arabic-Indic digits
      {"a\xE2\x80\x93" "b", "a\xE2\x80\x93" "b"},                         // the en dash is kept
      {"x\xC3\x97y\xE2\x82\xACz", "x_y_z"},                              // × and €: signs
      {"a:b\tc|d", "a_b_c_d"},
  };
  for (const auto& c : cases) {
    CStringW name = W(c.name);
    ExtractionDirectoryPath::ChangeInvalidChars(name);
    EXPECT_EQ(U(name), c.cleaned) << c.name;
  }
}

// A part declared with a name in any script keeps it (a generated "$TM" name would replace an illegal one); its
// file takes the name when the code page holds it.
TEST_P(LocaleFreeNamesTest, DemimedPartsKeepTheirDeclaredNames) {
  const std::string cyrillic = "\xD0\x96\xD1\x83\xD0\xBA.txt", latin = "caf\xC3\xA9.txt";
  std::string text = lettertest::kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
  for (const std::string& name : {cyrillic, latin}) {
    text += "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" + name +
            "\"\r\n\r\nx\r\n";
  }
  text += "--BB--\r\n";
  const std::string path = m_folder.Path() + "/message.eml";
  harness::WriteTextFile(path, text);
  auto message = std::make_unique<CMimeLetter2>(W(path), W(m_folder.Path() + "/work"), nullptr, 0, 0);
  IAttachment* head = message->GetAttachmentHead();
  ASSERT_NE(head, nullptr);
  std::vector<std::string> declared;
  std::string latinFile;
  for (IAttachment* part = head->GetNextAttachment(); part != nullptr; part = part->GetNextAttachment()) {
    const std::string name = U(part->GetDeclaredName());
    if (name.empty() || name == "part1") continue;
    declared.push_back(name);
    if (name == latin) latinFile = fs::path(U(part->GetFullPath())).filename().string();
  }
  EXPECT_EQ(declared, (std::vector<std::string>{cyrillic, latin}));
  EXPECT_EQ(latinFile, latin);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleFreeNamesTest, ::testing::Values("C", "C.UTF-8"));

}  // namespace AM_UNITY_ID
}  // namespace
