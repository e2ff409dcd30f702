// Content without MIME structure: which "begin" lines start a uuencoded block, the names its files get, the raw
// dump of a part that cannot be decoded, the agent a re-typed part gets and a file part that holds nothing.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

using lettertest::kEnvelope;
using lettertest::Wide;

// A part with the protected operations a test calls.
class ProbePart : public CAttachment {
 public:
  ProbePart() : CAttachment(nullptr) {}
  using CAttachment::DumpCorruptAtt;
};

class NonMimeTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = m_folder.Path() + "/" + name;
    harness::WriteTextFile(path, bytes);
    return path;
  }
  harness::TempFolder m_folder{"mimeletter-nonmime-"};
};

TEST_F(NonMimeTest, UuencodeStartLines) {
  const std::string data = "#86)C\r\n`\r\nend\r\n";
  const struct {
    const char* name;
    std::string text;  // the buffer, from the "begin"
    std::string rest;  // what the file holds behind it
    int mayExtend;
    bool start;
  } cases[] = {
      {"mode and name", "begin 644 report.doc\r\n" + data, "", 1, true},
      {"no blank five places after the b", "beginning of the text\r\n" + data, "", 1, false},
      {"a name with an extension, no mode", "begin report.doc\r\nmore", "", 1, true},
      {"a name without mode or extension, then a data line", "begin  notes\r\n" + data, "", 1, true},
      {"a data line longer than 45 bytes", "begin  notes\r\nZ86)C\r\nend\r\n", "", 1, false},
      {"a data line broken before its bytes", "begin  notes\r\nM86)C\r\nend\r\n", "", 1, false},
      {"a redirection sign and no data line", "begin <notes>", "", 1, false},
      {"the mode in the file, read by extending", "begin 6", "44 report.doc\r\n" + data, 1, true},
      {"the mode in the file, no extending", "begin 6", "44 report.doc\r\n" + data, 0, false},
      {"no mode or name, the data line in the file", "begin  notes\r\n", data, 1, true},
      {"no mode or name, a data line broken in the file", "begin  notes\r\n#8", "6\r\n`\r\n", 1, false},
      {"no mode or name, a long data line in the file", "begin  notes\r\n", "Z86)C\r\n", 1, false},
      {"no mode or name, the data line in the file, no extending", "begin  notes\r\n", data, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFileMsg file(Wide(File("rest.txt", c.rest)).GetString(), CFile::modeRead);
    CBufferEx<char> buf(c.text.data(), static_cast<int>(c.text.size()));
    CAttachment part(nullptr);
    EXPECT_EQ(part.IsUUStart(0, buf, file, c.mayExtend) != FALSE, c.start);
    EXPECT_EQ(file.GetPosition(), 0u);  // a look into the file leaves it where it was
  }
}

// A uuencoded file whose name the file system would refuse gets a generated one with its extension; the
// temporary file that reserved the name is gone.
TEST_F(NonMimeTest, IllegalUuencodedNamesAreReplaced) {
  const std::string path =
      File("message.eml", kEnvelope + "Content-Type: text/plain\r\n\r\nHere:\r\nbegin 644 a;b.bin\r\n#86)C\r\n`\r\nend\r\n");
  CMimeLetter2 message(Wide(path), Wide(m_folder.Path() + "/work"), nullptr, 0, 0);
  IAttachment* head = message.GetAttachmentHead();
  ASSERT_NE(head, nullptr);
  IAttachment* block = nullptr;
  for (IAttachment* part = head->GetNextAttachment(); part != nullptr; part = part->GetNextAttachment()) {
    if (part->IsType(attflag::kUuencoded)) block = part;
  }
  ASSERT_NE(block, nullptr);
  const std::string name = amwin::ToUtf8(block->GetDeclaredName().GetStdString());
  EXPECT_EQ(name.rfind("$TM", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".bin") << name;
  EXPECT_TRUE(CMimeLetter2::isLegalChar(block->GetDeclaredName()));
  EXPECT_EQ(harness::ReadTextFile(amwin::ToUtf8(block->GetFullPath().GetStdString())), "abc");
  for (const auto& entry : fs::recursive_directory_iterator(m_folder.Path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// The raw rest of a part: from its start, written over the output from its beginning, up to the next delimiter
// line or a uuencoded part's "end"; the source is left where the copy stopped.
TEST_F(NonMimeTest, CorruptPartDumpStopsWhereThePartEnds) {
  const std::string window(102400, 'a');
  const struct {
    const char* name;
    std::string source;
    long start;
    const char* boundary;
    DWORD flags;
    std::string dumped;
    size_t left;  // where the source stands afterwards
  } cases[] = {
      {"up to the delimiter", "junk\r\nrest of it\r\n--BB\r\nnext", 6, "\r\n--BB", 0, "rest of it", 16},
      {"up to the closing delimiter", "body\r\n--BB--\r\nepilogue", 0, "\r\n--BB", 0, "body", 4},
      {"a delimiter after the first window", window + "\r\n--BB\r\nnext", 0, "\r\n--BB", 0, window, 102400},
      {"a delimiter across the window end", window.substr(1) + "\r\n--BB\r\nnext", 0, "\r\n--BB", 0,
       window.substr(1), 102399},
      {"a uuencoded part to its end", "M86\r\nend\r\nafter", 0, "", attflag::kUuencoded, "M86\r\nend", 8},
      {"a uuencoded end in the look-ahead", window.substr(2) + "\nend\r\nafter", 0, "", attflag::kUuencoded,
       window.substr(2) + "\nend", 102402},
      {"no boundary: to the end", "all\r\n--BB\r\nof it", 0, "", 0, "all\r\n--BB\r\nof it", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFileMsg source(Wide(File("source.txt", c.source)).GetString(), CFile::modeRead);
    source.Seek(3, CFile::begin);
    const std::string outPath = m_folder.Path() + "/out.txt";
    CFile out(Wide(outPath).GetString(), CFile::modeCreate | CFile::modeReadWrite);
    out.Write("stale", 5);
    ProbePart part;
    part.AddType(c.flags);
    part.GetAttachmentOffsets()->start = static_cast<int32_t>(c.start);
    part.DumpCorruptAtt(CBufferEx<char>(c.boundary), source, &out);
    out.Close();
    const std::string dumped = harness::ReadTextFile(outPath);
    EXPECT_TRUE(dumped.compare(0, c.dumped.size(), c.dumped) == 0) << dumped.substr(0, 40);
    EXPECT_EQ(dumped.size(), std::max(c.dumped.size(), size_t{5}));
    EXPECT_EQ(source.GetPosition(), c.left);
  }
  // Nothing happens without an open output.
  CFileMsg source(Wide(File("source.txt", "text")).GetString(), CFile::modeRead);
  ProbePart part;
  part.DumpCorruptAtt(CBufferEx<char>(), source, nullptr);
  CFile closed;
  part.DumpCorruptAtt(CBufferEx<char>(), source, &closed);
  EXPECT_EQ(source.GetPosition(), 0u);
}

// A part chosen an agent again: the message's own body and a multipart by their type, any other part as bytes.
TEST_F(NonMimeTest, AgentChosenAgain) {
  const struct {
    const char* file;
    const char* type;
    const char* agent;
  } cases[] = {
      {"note.txt", "text/plain", "CAppOctetStream"},
      {"part1", "text/plain", "CTextPlain"},
      {"part1", "TEXT/html", "CTextPlain"},
      {"part1", "application/pdf", "CAppOctetStream"},
      {"mixed.txt", "multipart/mixed; boundary=\"QQ\"", "CAppOctetStream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.type);
    CAttachment part(Wide(File(c.file, "text\r\n")), "", c.type, 1, nullptr, 0, 1);
    part.ReViewEncodingHandler();
    ASSERT_NE(part.GetHandler(), nullptr);
    EXPECT_STREQ(part.GetHandler()->GetRuntimeClass()->m_lpszClassName, c.agent);
  }
}

// A file part over a file that holds nothing is an empty part: decoding it gives nothing, and the file, not made
// by the part, stays when the part goes.
TEST_F(NonMimeTest, FilePartWithoutBytesIsEmpty) {
  const std::string empty = File("empty.bin", "");
  {
    CAttachment part(Wide(empty), 0, "base64", "application/octet-stream", nullptr);
    EXPECT_TRUE(part.IsEmpty());
    EXPECT_EQ(part.DecodeFile(part), 0);
  }
  EXPECT_TRUE(fs::exists(empty));
  const std::string full = File("full.bin", "YWJj\r\n");
  CAttachment part(Wide(full), 0, "base64", "application/octet-stream", nullptr);
  EXPECT_FALSE(part.IsEmpty());
  EXPECT_EQ(harness::ReadTextFile(full), "abc");
}

}  // namespace AM_UNITY_ID
}  // namespace
