// A part taken from one message into another asks the data sources of the message it now belongs to for the
// values its store lacks, and never reaches back into the message it came from (which may be gone).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "family/propstore/IDataStore.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/IPropertyDataSource.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/afx/AfxArray.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {

// Supplies "Verdict" = its own name to any part that asks, and counts the asks.
class NamedSource : public IPropertyDataSource {
 public:
  explicit NamedSource(const wchar_t* name) : m_name(name) {}
  BOOL SupplyMessageData(CMimeLetter2*, IDataStore*) override { return FALSE; }
  BOOL SupplyPartData(CAttachment*, IDataStore* store) override {
    ++asks;
    return store->SetData(L"Verdict", m_name);
  }
  int asks = 0;

 private:
  const wchar_t* m_name;
};

const std::string kMixed = lettertest::kEnvelope +
                           "Content-Type: multipart/mixed; boundary=B\r\n\r\n"
                           "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                           "--B\r\nContent-Type: application/octet-stream; name=a.bin\r\n\r\nAAAA\r\n--B--\r\n";

struct LinkCase {
  const char* name;
  // Links `part` (already out of its own message) into `target`, whose binary part is `anchor`.
  std::function<void(CMimeLetter2& target, CAttachment& anchor, CAttachment& part)> link;
};

TEST(MovedPartSource, AsksTheSourcesOfTheMessageItNowBelongsTo) {
  const LinkCase cases[] = {
      {"insert", [](CMimeLetter2&, CAttachment& anchor, CAttachment& part) { anchor.InsertAttachment(&part); }},
      {"add", [](CMimeLetter2&, CAttachment& anchor, CAttachment& part) { anchor.AddAttachment(&part); }},
      {"move",
       [](CMimeLetter2& target, CAttachment& anchor, CAttachment& part) {
         CPtrArray parts;
         parts.Add(static_cast<IAttachment*>(&part));
         target.MoveAttachments(&anchor, parts);
       }},
  };
  harness::TempFolder folder{"mimeletter-movedsource-"};
  int number = 0;
  for (const LinkCase& c : cases) {
    auto from = lettertest::OpenMessage(folder.Path(), ++number, kMixed);
    auto to = lettertest::OpenMessage(folder.Path(), ++number, kMixed);
    NamedSource fromSource(L"from"), toSource(L"to");
    ASSERT_TRUE(from->RegisterDataSource(L"Verdict", &fromSource));
    ASSERT_TRUE(to->RegisterDataSource(L"Verdict", &toSource));
    CAttachment* part = lettertest::FindType(*from, "text/plain");
    CAttachment* anchor = lettertest::FindType(*to, "application/octet-stream");
    ASSERT_NE(part, nullptr) << c.name;
    ASSERT_NE(anchor, nullptr) << c.name;
    part->DisconnectAttachment();
    c.link(*to, *anchor, *part);
    from.reset();  // the message the part came from is gone
    CString verdict;
    EXPECT_TRUE(ReadDataStoreString(part->GetDataStore(), L"Verdict", verdict, L"")) << c.name;
    EXPECT_EQ(verdict, CString(L"to")) << c.name;
    EXPECT_EQ(toSource.asks, 1) << c.name;
    EXPECT_EQ(fromSource.asks, 0) << c.name;
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
