// A content check that throws counts as no match: the chain goes on to the next check and the next step,
// both for the type-level checks and for the secondary checks after the engine's answer.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileclassify/FerrinClassifyInterfaces.h"
#include "fileclassify/FileClassifier.h"
#include "fileclassify/FileTypeTable.h"
#include "fileclassify/FileTypeTableLoader.h"
#include "fileclassify/FileTypeTableParser.h"
#include "tests/harness/TempFolder.h"

namespace {

// "Broken" throws on every run; "Always" matches every file.
class BrokenCheck : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t*, IStorage*, const uint8_t*, int32_t, int32_t) override {
    throw std::runtime_error("stream vanished");
  }
};

class AlwaysCheck : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t*, IStorage*, const uint8_t*, int32_t, int32_t) override { return TRUE; }
};

std::unique_ptr<CClassifyLogicAbs> TestChecks(const std::wstring& name, IFileDecompEngine*) {
  if (name == L"Broken") return std::make_unique<BrokenCheck>();
  if (name == L"Always") return std::make_unique<AlwaysCheck>();
  return nullptr;
}

// Gives every file the one ID the table maps to "page".
class FixedIdEngine : public IFileDecompEngine {
 public:
  bool GetFileID(const char*, int32_t* fileId) override {
    *fileId = 1400;
    return true;
  }
  void RegisterCommonExtension(int32_t, const wchar_t*) override {}
  int32_t GetFileState(const char*) override { return unpackcore::kStateNone; }
};

const char* const kTable =
    "[FileTypes]\n"
    "Type = broken\nObject = Broken\n"
    "Type = always\nObject = Always\n"
    "Type = page\nFileID = 1400\nSecondaryType = Always\nSecondaryType = Broken\n";

class CheckFailureTest : public ::testing::Test {
 protected:
  CheckFailureTest() : m_folder("checkfailure"), m_classifier(m_table) {
    const std::string text(kTable);
    FileTypeTableParser parser(m_table, [](int32_t, const std::wstring&) {});
    parser.Parse(FileTypeTableLoader::SplitLines(text.data(), text.size()));
    m_classifier.SetCheckFactory(&TestChecks);
    harness::WriteTextFile(m_folder.Path() + "/plain", "nothing a magic number knows\n");
  }
  std::wstring File() const { return std::wstring(m_folder.Path().begin(), m_folder.Path().end()) + L"/plain"; }

  harness::TempFolder m_folder;
  FileTypeTable m_table;
  FileClassifier m_classifier;
};

TEST_F(CheckFailureTest, ATypeCheckThatThrowsIsNoMatchAndTheNextCheckDecides) {
  std::wstring type;
  EXPECT_EQ(m_classifier.GetFileType(File(), type), S_OK);
  EXPECT_EQ(type, L"always");
  EXPECT_EQ(m_classifier.GetMethod(), kClassifyContentLogic);
}

TEST_F(CheckFailureTest, ASecondaryCheckThatThrowsKeepsTheSecondaryTypeFoundBefore) {
  FixedIdEngine engine;
  m_classifier.SetEngine(&engine);
  std::wstring type;
  EXPECT_EQ(m_classifier.GetFileType(File(), type), S_OK);
  EXPECT_EQ(type, L"Always");
  EXPECT_EQ(m_classifier.GetMethod(), kClassifyEngine);
}

}  // namespace
