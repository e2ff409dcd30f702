// Attached messages (message/rfc822 parts) are opened whatever the sender named them, so that what they carry is
// in the part tree for the rules; one that cannot be opened is marked as kept whole.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "family/propstore/IDataStore.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using lettertest::kEnvelope;

const std::string kInner =
    "Subject: inner\r\nContent-Type: multipart/mixed; boundary=\"II\"\r\n\r\n"
    "--II\r\nContent-Type: text/plain\r\n\r\nsee the attachment\r\n"
    "--II\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"invoice.exe\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nTVqQAAMAAAAEAAAA\r\n--II--\r\n";

// A mixed message whose second part is typed message/rfc822, with `disposition` (a header line or nothing) and
// `body` as that part's content.
std::string Outer(const std::string& disposition, const std::string& body) {
  return kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                     "--BB\r\nContent-Type: text/plain\r\n\r\nouter words\r\n"
                     "--BB\r\nContent-Type: message/rfc822\r\n" + disposition + "\r\n" + body + "\r\n--BB--\r\n";
}

class AttachedMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  void Demime(const std::string& bytes) {
    m_message = lettertest::OpenMessage(m_folder.Path(), ++m_count, bytes);
    ASSERT_NE(m_message->GetAttachmentHead(), nullptr);
  }

  bool HasPartNamed(const std::wstring& name) {
    for (IAttachment* part = m_message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      if (part->GetDeclaredName().GetStdString() == name) return true;
    }
    return false;
  }

  harness::TempFolder m_folder{"mimeletter-attached-"};
  std::unique_ptr<CMimeLetter2> m_message;
  int m_count = 0;
};

TEST_F(AttachedMessageTest, OpenedWhateverItsName) {
  const char* const dispositions[] = {
      "Content-Disposition: attachment; filename=\"scan.pdf\"\r\n",
      "Content-Disposition: attachment; filename=\"note.txt\"\r\n",
      "Content-Disposition: attachment; filename=\"x.dir\"\r\n",
      "Content-Disposition: attachment; filename=\"forward.mht\"\r\n",
      "Content-Location: \"http://example.test/report.html\"\r\n",
      "Content-Disposition: attachment; filename=\"mail.eml\"\r\n",
      "",
  };
  for (const char* disposition : dispositions) {
    SCOPED_TRACE(disposition);
    Demime(Outer(disposition, kInner));
    CAttachment* attached = lettertest::FindType(*m_message, "message/rfc822");
    ASSERT_NE(attached, nullptr);
    EXPECT_TRUE(attached->IsMessageType());
    EXPECT_TRUE(HasPartNamed(L"invoice.exe"));
    int keptWhole = 0;
    ReadDataStoreInt(attached->GetDataStore(), L"KeptWhole", keptWhole, 0);
    EXPECT_EQ(keptWhole, 0);
  }
}

// A stored Outlook message typed message/rfc822 cannot be read as MIME: it stays a leaf that a rule can tell was
// not looked into.
TEST_F(AttachedMessageTest, ACompoundDocumentIsKeptWhole) {
  const std::string compound = "0M8R4KGxGuEAAAAAAAAAAAAAAAAAAAAAPgADAP7/CQAGAAAAAAAAAAAAAAAB\r\n";
  for (const char* name : {"old.msg", "scan.pdf"}) {
    SCOPED_TRACE(name);
    Demime(Outer(std::string("Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"") +
                     name + "\"\r\n",
                 compound));
    CAttachment* attached = lettertest::FindType(*m_message, "message/rfc822");
    ASSERT_NE(attached, nullptr);
    EXPECT_FALSE(attached->IsMessageType());
    EXPECT_EQ(attached->GetChildPtr(), nullptr);
    EXPECT_EQ(attached->GetType() & 0x1005u, 0x1005u);
    int keptWhole = 0;
    ReadDataStoreInt(attached->GetDataStore(), L"KeptWhole", keptWhole, 0);
    EXPECT_EQ(keptWhole, 1);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
