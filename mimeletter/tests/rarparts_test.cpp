// RAR attachments of a message, in both layouts, through the part tree: members become child parts, encrypted
// or damaged archives are marked and make none, a first volume gives its whole members and a failure mark, and
// files that only look like RAR archives (a self-extracting one, three bytes) stay leaves.
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "mimeletter/tests/RarFixture.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using lettertest::Base64;
using rarfixture::Member;

// Only these bits of each attachment's type are compared, so other type bits the letter sets have
// no effect on the expectations; every bit in the mask appears in some expected value below.
constexpr DWORD kOutcomeBits = 0x5 | 0x800 | 0x1000 | 0x4000 | 0x40000 | 0x200000;

struct Outcome {
  DWORD flags = 0;
  // Keys are the children's declared names, and the expectations show that a member stored under
  // folders keeps only its last component ("docs/a.txt" gives "a.txt"), while a folder member
  // gives no entry.
  std::map<std::string, std::string> children;  // declared name -> bytes
};

class RarPartsTest : public ::testing::TestWithParam<int> {
 protected:
  // Sets the C library's character-type locale to UTF-8 before each test, in place of the default
  // "C" locale, which would otherwise govern multibyte conversions.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  // Builds the archive in the layout given by the test parameter, which is 4 or 5 from the
  // instantiation at the end of the file.
  std::string Rar(const std::vector<Member>& members) const {
    return rarfixture::Rar(GetParam(), members);
  }

  // The message with each file attached; the outcome of each attachment by its name.
  std::map<std::string, Outcome> Demime(const std::map<std::string, std::string>& files) {
    // The text opens with a mailbox "From " line and an envelope recipient, then a multipart/mixed
    // body whose first part is plain text, so the RAR files always follow a body part.
    std::string text = "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Envelope-To: <one@example.test>\r\n"
                       "From: sender@example.org\r\nTo: one@example.test\r\nSubject: archives\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                       "--b1\r\nContent-Type: text/plain\r\n\r\nSee the attachments.\r\n";
    // Each file goes in as a base64 part whose name appears both in the Content-Type and in the
    // Content-Disposition; std::map writes them in name order.
    for (const auto& [name, bytes] : files) {
      text += "--b1\r\nContent-Type: application/octet-stream; name=\"" + name +
              "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
              "\"\r\n\r\n" + Base64(bytes) + "\r\n";
    }
    text += "--b1--\r\n";
    const std::string path = m_folder.Path() + "/message.eml";
    harness::WriteTextFile(path, text);
    // The letter reads the written file and puts its part files under the "work" folder of the
    // same temporary folder.
    m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                               CStringW(amwin::FromUtf8(m_folder.Path() + "/work").c_str()), nullptr,
                                               0, 0);
    std::map<std::string, Outcome> outcomes;
    // The attachment list is walked flat. A part counts as a child only when its immediate parent
    // is one of the given files; otherwise it records its own flags if its name is one of them.
    // The plain text part matches neither and is skipped.
    for (IAttachment* p = m_message->GetAttachmentHead(); p != nullptr; p = p->GetNextAttachment()) {
      const std::string name = amwin::ToUtf8(p->GetDeclaredName().GetStdString());
      IAttachment* parent = p->FindImmediateParent();
      if (parent != nullptr && files.count(amwin::ToUtf8(parent->GetDeclaredName().GetStdString())) != 0) {
        outcomes[amwin::ToUtf8(parent->GetDeclaredName().GetStdString())].children[name] =
            harness::ReadTextFile(amwin::ToUtf8(p->GetFullPath().GetStdString()));
      } else if (files.count(name) != 0) {
        outcomes[name].flags = p->GetType() & kOutcomeBits;
      }
    }
    return outcomes;
  }

  harness::TempFolder m_folder{"mimeletter-rarparts-"};
  std::unique_ptr<CMimeLetter2> m_message;
};

// The three failing members sit after a readable one, so the expectations show whether the
// readable member of a refused archive still becomes a part.
TEST_P(RarPartsTest, MembersBecomeChildrenAndFailuresAreMarked) {
  Member secret{"s.txt", "0123456789abcdef"};
  secret.encrypted = true;
  Member bad{"b.txt", "bad checksum\n"};
  bad.badCrc = true;
  // The 3000-byte member is marked to continue in a next volume that is never attached, so only
  // the first volume is present.
  Member split{"split.bin", std::string(3000, 's')};
  split.continuesInNext = true;
  // This complete archive is placed after "MZ\x90" below; the leaf expectation shows that a RAR
  // archive after other leading bytes is not opened.
  const std::string whole = Rar({{"w.txt", "w"}});
  auto outcomes = Demime({
      {"good.rar", Rar({{"docs", "", true}, {"docs/a.txt", "alpha\n"}, {"docs/deep/b.txt", "beta\n"}})},
      {"secret.rar", Rar({{"open.txt", "open\n"}, secret})},
      {"damaged.rar", Rar({{"fine.txt", "fine\n"}, bad})},
      {"volume.rar", Rar({{"whole.txt", "whole\n"}, split})},
      {"setup.exe", "MZ\x90" + whole},
      {"three.rar", "Rar"},
  });
  // The good archive shows 0x200000 and 0x5, and each nested member appears as a direct child of
  // it.
  EXPECT_EQ(outcomes["good.rar"].flags, 0x200000u | 0x5u);
  EXPECT_EQ(outcomes["good.rar"].children,
            (std::map<std::string, std::string>{{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}}));
  // Encrypted and damaged archives show the good flags plus 0x800 and yield no children at all,
  // even though "open.txt" and "fine.txt" could be read.
  for (const char* refused : {"secret.rar", "damaged.rar"}) {
    EXPECT_EQ(outcomes[refused].flags, 0x200000u | 0x805u) << refused;
    EXPECT_TRUE(outcomes[refused].children.empty()) << refused;
  }
  // The first volume adds 0x4000 to the good flags and yields its whole member, while the split
  // member is left out.
  EXPECT_EQ(outcomes["volume.rar"].flags, 0x200000u | 0x4005u);
  EXPECT_EQ(outcomes["volume.rar"].children, (std::map<std::string, std::string>{{"whole.txt", "whole\n"}}));
  // Both look-alikes carry only 0x40000, without the 0x5 and 0x200000 that the real archives show.
  for (const char* leaf : {"setup.exe", "three.rar"}) {
    EXPECT_EQ(outcomes[leaf].flags, 0x40000u) << leaf;
    EXPECT_TRUE(outcomes[leaf].children.empty()) << leaf;
  }
}

// Runs every test once per RAR layout; the name generator gives the suffixes "Rar4" and "Rar5".
INSTANTIATE_TEST_SUITE_P(Versions, RarPartsTest, ::testing::Values(4, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Rar" + std::to_string(info.param); });

}  // namespace AM_UNITY_ID
}  // namespace
