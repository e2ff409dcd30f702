// The classifier as its client reaches it: created by class identifier from the module registered with amregsvr,
// Initialize with and without the engine, the classification chain's edge cases on small files made here, the
// description methods with bracket and sub-type forms, IsKindOf, ClassifyContent, the enumerators, the user file
// and the engine's ID re-check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileclassify/ClassifierTableCache.h"
#include "fileclassify/FileClassifier.h"
#include "fileclassify/FileTypeTable.h"
#include "fileclassify/tests/ClassifierFixture.h"
#include "tests/harness/CompoundFile.h"
#include "tests/harness/TempFolder.h"

namespace {

using namespace classifytest;
using amcom::BstrPtr;

// A 512-byte image: e_lfanew at 0x3C points to the signature at 0x40, the COFF header starts at
// 0x44, and characteristics sit 18 bytes further in, at 0x56. 0x0022 marks an executable,
// large-address-aware image; a high byte of 0x20 adds 0x2000, the DLL flag.
std::string PeImage(bool library) {
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  // The length 4 is given explicitly because the literal holds zero bytes that would otherwise end
  // it.
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  image[0x44] = 0x64;  // machine x86-64
  image[0x45] = static_cast<char>(0x86);
  image[0x56] = 0x22;  // characteristics: executable, large-address-aware, and DLL when asked
  image[0x57] = library ? 0x20 : 0x00;
  return image;
}

// Sixteen bytes of header, with the length given explicitly because of the embedded zeros, then 64
// filler bytes.
std::string PngHead() { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, 'x'); }

// Thirteen bytes with an explicit length because of the embedded zeros, then filler, so the file
// is longer than its header.
std::string JfifHead() { return std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01", 13) + std::string(64, 'x'); }

// The identifier 0xA5EC is stored little-endian as EC A5. Byte 11 is the high byte of the word at
// offset 10, so 0x01 there sets bit 0x0100.
std::string WordStream(bool encrypted) {
  std::string fib(64, '\0');
  fib[0] = static_cast<char>(0xEC);
  fib[1] = static_cast<char>(0xA5);
  fib[11] = encrypted ? 0x01 : 0x00;  // bit 0x0100 of the word at offset 10
  return fib;
}

// Type and body length are each written as two little-endian bytes ahead of the body. For example,
// type 0x0809 with a 16-byte body gives the header 09 08 10 00.
std::string BiffRecord(unsigned type, const std::string& body) {
  std::string record;
  record += static_cast<char>(type & 0xFF);
  record += static_cast<char>(type >> 8);
  record += static_cast<char>(body.size() & 0xFF);
  record += static_cast<char>(body.size() >> 8);
  return record + body;
}

class ClassifierTest : public ::testing::Test {
 protected:
  // Tests that switch the engine off, or point the install path elsewhere, leave the registry
  // changed. Resetting it here gives each test the engine unless the test says otherwise.
  void SetUp() override {
    Installation::Get().UseEngine(true);
    // Paired with CoUninitialize in TearDown, so each test runs in its own COM initialization.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override { CoUninitialize(); }

  // Writing with truncation means a case that reuses a name replaces the earlier file's content.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = m_folder.Path() + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
  std::string Compound(const std::string& name, const std::map<std::string, std::string>& entries) {
    return harness::MakeCompoundFile(m_folder.Path(), name, entries);
  }

  harness::TempFolder m_folder{"classify_test"};
};

// Covers argument checks, the engine that Initialize makes available, and its release. An HTML
// file given to ClassifyContent is typed by the engine, so the media type is never consulted.
TEST_F(ClassifierTest, TheClientContractHolds) {
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  EXPECT_EQ(classifier.main->Initialize(), S_OK);
  IFileDecompEngine* engine = nullptr;
  EXPECT_EQ(classifier.main->GetDecompositionEngine(&engine), S_OK);
  EXPECT_NE(engine, nullptr);
  EXPECT_EQ(classifier.main->GetClassifyMethod(nullptr), E_INVALIDARG);
  EXPECT_EQ(classifier.main->GetDecompositionEngine(nullptr), E_INVALIDARG);
  EXPECT_EQ(classifier.main->Reserved1(), S_OK);
  EXPECT_EQ(classifier.main->Reserved2(), S_OK);
  const std::string page = File("page.html", "<!DOCTYPE html><html><body>hi</body></html>");
  BstrPtr file(std::wstring(page.begin(), page.end()));
  BstrPtr mime(L"text/html");
  BstrPtr type;
  EXPECT_EQ(classifier.content->ClassifyContent(file.get(), mime.get(), type.out()), S_OK);
  EXPECT_EQ(type.str(), L"html");
  LONG method = -1;
  EXPECT_EQ(classifier.main->GetClassifyMethod(&method), S_OK);
  EXPECT_EQ(method, kClassifyEngine);
  EXPECT_EQ(classifier.main->Uninitialize(), S_OK);
  // After Uninitialize the call still succeeds but hands back no engine.
  EXPECT_EQ(classifier.main->GetDecompositionEngine(&engine), S_OK);
  EXPECT_EQ(engine, nullptr);
}

// With the install path on the folder without the engine, Initialize reports S_FALSE. The table's
// magic numbers still type files: "program.exe.bin" is typed by content, not by its ".bin" ending.
TEST_F(ClassifierTest, WithoutTheEngineInitializeSaysSoAndTheTableStillTypesFiles) {
  Installation::Get().UseEngine(false);
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  EXPECT_EQ(classifier.main->Initialize(), S_FALSE);
  LONG method = -1;
  EXPECT_EQ(classifier.Type(File("photo.bin", JfifHead()), &method), L"jpeg");
  EXPECT_EQ(method, kClassifyMagicNumber);
  EXPECT_EQ(classifier.Type(File("program.exe.bin", PeImage(false)), &method), L"exe");
  EXPECT_EQ(method, kClassifyMagicNumber);
}

struct ChainCase {
  const char* name;
  std::string bytes;
  bool engine;
  const wchar_t* type;  // "" for S_FALSE
  LONG method;
};

TEST_F(ClassifierTest, ClassificationChainEdgeCases) {
  // The footer is 18 bytes including its closing zero, hence the explicit length. The "footer17"
  // case drops its first byte and must fail, and "image.tga.bak" puts 100 bytes before it and must
  // still match, so the footer is looked for at the file's end.
  const std::string tgaFooter("TRUEVISION-XFILE.\0", 18);
  // Highlights: an empty ".txt" is typed by extension, but an empty file with no extension gives
  // S_FALSE. "movie9" changes one header byte from 8 to 9 and falls back to the extension. With
  // the engine on, "program.jpg" and "script.wsf" become exe by engine; without it, the extension
  // decides.
  const std::vector<ChainCase> cases = {
      {"empty.txt", "", false, L"text", kClassifyExtension},
      {"empty", "", true, L"", kClassifyNone},
      {"footer18", tgaFooter, false, L"tga", kClassifyMagicNumber},
      {"footer17", tgaFooter.substr(1), false, L"", kClassifyNone},
      {"image.tga.bak", std::string(100, 'p') + tgaFooter, false, L"tga", kClassifyMagicNumber},
      {"photo.dat", JfifHead(), true, L"jpeg", kClassifyMagicNumber},
      {"movie.bin", std::string("FWS\x08\x10\x00\x00\x00\x78", 9), false, L"swf", kClassifyMagicNumber},
      {"movie9.bin", std::string("FWS\x09\x10\x00\x00\x00\x78", 9), false, L"datafile", kClassifyExtension},
      // An extension whose type has magic numbers is tested against those alone: content of another type
      // under it is typed by the extension.
      {"program.jpg", PeImage(false), false, L"jpeg", kClassifyExtension},
      {"image.jpg", PngHead(), false, L"jpeg", kClassifyExtension},
      {"image.png", PngHead(), false, L"png", kClassifyMagicNumber},
      {"image.jpg.dat", PngHead(), false, L"png", kClassifyMagicNumber},
      {"photo.png", JfifHead(), false, L"png", kClassifyExtension},
      {"program.jpg", PeImage(false), true, L"exe", kClassifyEngine},
      {"library.jpg", PeImage(true), true, L"exe", kClassifyEngine},
      {"script.wsf", PeImage(false), false, L"WinScript", kClassifyExtension},
      {"script.wsf", PeImage(false), true, L"exe", kClassifyEngine},
      {"app.htm", "<html><head><HTA:\r\n  Application id=x></head></html>", true, L"HtmlApp", kClassifyEngine},
      {"app.htm", "<html><head><HTA:\r\n  Application id=x></head></html>", false, L"html", kClassifyExtension},
      {"code.html", "<html><SCRIPT LANGUAGE=\"JavaScript\">x()</script></html>", true, L"JScript", kClassifyEngine},
      {"plain.html", "<html><body>text</body></html>", true, L"html", kClassifyEngine},
      {"notes.qqq", "nothing to see", true, L"", kClassifyNone},
      // Encryption is read from the trailer or the cross-reference stream dictionary, nowhere else.
      {"xrefstream.pdf",
       "%PDF-1.5\n1 0 obj<</Type/Catalog>>endobj\n2 0 obj<</Type/XRef/Size 3/Encrypt 4 0 R/W[1 2 1]>>stream\nxx\n"
       "endstream\nendobj\nstartxref\n38\n%%EOF\n",
       true, L"pdf\\password", kClassifyContentLogic},
      {"trailer.pdf", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<</Size 2/Root 1 0 R/Encrypt 3 0 R>>\nstartxref\n9\n%%EOF\n",
       true, L"pdf\\password", kClassifyContentLogic},
      {"content.pdf",
       "%PDF-1.4\n1 0 obj<</Length 16>>stream\n/Encrypt is text\nendstream endobj\ntrailer<</Size 2/Root 1 0 R>>\n"
       "startxref\n9\n%%EOF\n",
       true, L"pdf", kClassifyEngine},
      {"trailer.pdf", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<</Size 2/Root 1 0 R/Encrypt 3 0 R>>\nstartxref\n9\n%%EOF\n",
       false, L"pdf", kClassifyMagicNumber},
  };
  // Each case gets a fresh object after UseEngine, because the engine is chosen when Initialize
  // runs.
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.engine ? " with engine" : " without engine"));
    Installation::Get().UseEngine(c.engine);
    Classifier classifier;
    ASSERT_EQ(classifier.Create(), S_OK);
    // The result is not checked because Initialize returns S_FALSE when the engine is switched
    // off.
    classifier.main->Initialize();
    LONG method = -1;
    HRESULT hr = E_FAIL;
    EXPECT_EQ(classifier.Type(File(c.name, c.bytes), &method, &hr), c.type);
    // An empty expected type means the call must return S_FALSE. Any other expected type means
    // S_OK.
    EXPECT_EQ(hr, *c.type == L'\0' ? S_FALSE : S_OK);
    EXPECT_EQ(method, c.method);
  }
}

TEST_F(ClassifierTest, CompoundDocumentsByClassIdStreamsAndChecks) {
  // Three records: the 0x0809 record with 16 zero bytes, then 0x002F with an 8-byte body, then
  // 0x00E1. The cases expect this workbook as "excel\password", while one carrying only the 0x0012
  // record stays plain "excel".
  const std::string workbookPassword = BiffRecord(0x0809, std::string(16, '\0')) +
                                       BiffRecord(0x002F, std::string("\x01\x00\x02\x00", 4) + "salt") +
                                       BiffRecord(0x00E1, std::string(2, '\x55'));
  const std::string workbookProtectedOnly = BiffRecord(0x0809, std::string(16, '\0')) + BiffRecord(0x0012, "\x01\x00");
  // A record cut short ends the walk: what was read before it still counts.
  const std::string cutRecord("\x12\x00\x10\x00\x01", 5);
  const std::string workbookPasswordCut = workbookPassword + cutRecord;
  const std::string workbookCutBeforePassword = BiffRecord(0x0809, std::string(16, '\0')) + cutRecord;
  struct Case {
    const char* name;
    std::map<std::string, std::string> entries;
    const char* clsid;
    bool engine;
    const wchar_t* type;
    LONG method;
  };
  // "zero" files carry no known class ID or stream. Without the engine, ".doc" still gives word by
  // extension; with it and ".qqq", the result is S_FALSE. An unfamiliar root class ID still yields
  // "olefile" by class ID.
  const std::vector<Case> cases = {
      {"zero.doc", {{"Foo", "x"}}, nullptr, false, L"word", kClassifyExtension},
      {"zero.qqq", {{"Foo", "x"}}, nullptr, true, L"", kClassifyNone},
      {"unknown.qqq", {{"Foo", "x"}}, "{11111111-2222-3333-4455-66778899AABB}", true, L"olefile", kClassifyClassId},
      {"byclsid.qqq", {{"Foo", "x"}}, "{00020906-0000-0000-C000-000000000046}", false, L"word", kClassifyClassId},
      {"plain.doc", {{"WordDocument", WordStream(false)}}, nullptr, true, L"word", kClassifyEngine},
      {"locked.doc", {{"WordDocument", WordStream(true)}}, nullptr, true, L"word\\password", kClassifyContentLogic},
      {"locked.doc", {{"WordDocument", WordStream(true)}}, nullptr, false, L"word\\password", kClassifyContentLogic},
      {"macro.doc",
       {{"WordDocument", WordStream(false)}, {"Macros/VBA/dir", "x"}},
       nullptr,
       true,
       L"word\\VBAScript",
       kClassifyContentLogic},
      {"both.doc",
       {{"WordDocument", WordStream(true)}, {"Macros/PROJECT", "x"}},
       nullptr,
       true,
       L"word\\password\\VBAScript",
       kClassifyContentLogic},
      {"locked.xls", {{"Workbook", workbookPassword}}, nullptr, true, L"excel\\password", kClassifyContentLogic},
      {"sheetlock.xls", {{"Workbook", workbookProtectedOnly}}, nullptr, true, L"excel", kClassifyEngine},
      {"lockedcut.xls", {{"Workbook", workbookPasswordCut}}, nullptr, true, L"excel\\password", kClassifyContentLogic},
      {"cut.xls", {{"Workbook", workbookCutBeforePassword}}, nullptr, true, L"excel", kClassifyEngine},
      {"macro.xls",
       {{"Workbook", workbookProtectedOnly}, {"_VBA_PROJECT_CUR/PROJECT", "ID=\"{x}\"\r\nModule=Module1\r\n"}},
       nullptr,
       true,
       L"excel\\VBAScript",
       kClassifyContentLogic},
      {"nomodule.xls",
       {{"Workbook", workbookProtectedOnly}, {"_VBA_PROJECT_CUR/PROJECT", "ID=\"{x}\"\r\n"}},
       nullptr,
       true,
       L"excel",
       kClassifyEngine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.engine ? " with engine" : " without engine"));
    const std::string path = Compound(c.name, c.entries);
    // The root entry's class ID is written after the file is built, so only the cases that name
    // one carry it.
    if (c.clsid != nullptr) harness::SetRootClassId(path, c.clsid);
    Installation::Get().UseEngine(c.engine);
    Classifier classifier;
    ASSERT_EQ(classifier.Create(), S_OK);
    classifier.main->Initialize();
    LONG method = -1;
    EXPECT_EQ(classifier.Type(path, &method), c.type);
    EXPECT_EQ(method, c.method);
  }
}

// Type names are accepted bare or in brackets, and a sub-type form such as "word\password" answers
// with its own description.
TEST_F(ClassifierTest, DescriptionMethodsTakeBracketAndSubTypeForms) {
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  classifier.main->Initialize();
  IFerrinClassifyFileTypeDetails* details = classifier.details.Get();
  struct TextCase {
    const char* method;
    const wchar_t* type;
    HRESULT hr;
    const wchar_t* text;
  };
  // A sub-type reports its parent's group ("word\password" is in documents). "olefile" has no
  // extension and "jpeg" has no decomposition group, so both give S_FALSE with no text.
  const std::vector<TextCase> cases = {
      {"description", L"word", S_OK, L"Microsoft Word document"},
      {"description", L"[word]", S_OK, L"Microsoft Word document"},
      {"description", L"[word\\password]", S_OK, L"Microsoft Word document protected by a password"},
      {"description", L"[nothing]", S_FALSE, L""},
      {"group", L"word\\password", S_OK, L"documents"},
      {"group", L"[jpeg]", S_OK, L"images"},
      {"group", L"nothing", S_FALSE, L""},
      {"extension", L"[word\\VBAScript]", S_OK, L".doc"},
      {"extension", L"olefile", S_FALSE, L""},
      {"ddgroup", L"[excel\\password]", S_OK, L"spreadsheet-formats"},
      {"ddgroup", L"jpeg", S_FALSE, L""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.method));
    BstrPtr type(c.type);
    BstrPtr text;
    HRESULT hr = E_FAIL;
    const std::string method = c.method;
    if (method == "description") hr = details->GetTypeDescription(type.get(), text.out());
    if (method == "group") hr = details->GetTypeGroup(type.get(), text.out());
    if (method == "extension") hr = details->GetTypeExtension(type.get(), text.out());
    if (method == "ddgroup") hr = details->GetTypeDocumentDecompositionGroup(type.get(), text.out());
    EXPECT_EQ(hr, c.hr);
    // str() of a BSTR that was never filled gives "", so the S_FALSE rows show that no text came
    // back.
    EXPECT_EQ(text.str(), c.text);
  }
  struct MemberCase {
    const wchar_t* type;
    const wchar_t* group;
    HRESULT inGroup;
  };
  // Bracket forms are accepted on both the type and the group side. An unknown group gives
  // S_FALSE, not an error.
  for (const MemberCase& c : std::vector<MemberCase>{{L"[word\\password]", L"documents", S_OK},
                                                     {L"word", L"[documents]", S_OK},
                                                     {L"word", L"images", S_FALSE},
                                                     {L"word", L"nothing", S_FALSE}}) {
    EXPECT_EQ(details->IsTypeInGroup(BstrPtr(c.type).get(), BstrPtr(c.group).get()), c.inGroup);
  }
  EXPECT_EQ(
      details->IsTypeInDocumentDecompositionGroup(BstrPtr(L"word").get(), BstrPtr(L"word-processing-formats").get()),
      S_OK);
  EXPECT_EQ(
      details->IsTypeInDocumentDecompositionGroup(BstrPtr(L"jpeg").get(), BstrPtr(L"word-processing-formats").get()),
      S_FALSE);
  BstrPtr tip;
  EXPECT_EQ(classifier.toolTip->GetToolTip(BstrPtr(L"[exe]").get(), tip.out()), S_OK);
  EXPECT_EQ(tip.str(), L"Program that runs on Windows");
  // The unknown type leaves the out pointer null, as the next check shows.
  EXPECT_EQ(classifier.toolTip->GetToolTip(BstrPtr(L"nothing").get(), tip.out()), S_FALSE);
  EXPECT_EQ(tip.get(), nullptr);
  EXPECT_EQ(details->GetTypeDescription(BstrPtr(L"word").get(), nullptr), E_INVALIDARG);
}

TEST_F(ClassifierTest, IsKindOfFormsAndTheReuseOfTheLastResult) {
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  classifier.main->Initialize();
  const std::string locked = Compound("locked.doc", {{"WordDocument", WordStream(true)}});
  const std::string photo = File("photo.JPG", JfifHead());
  struct Case {
    const wchar_t* type;
    const std::string* file;
    HRESULT hr;
  };
  // A bare name is matched against the file's extension without regard to case, so "jpg" and "JPG"
  // hold but "jpeg" does not. A bracketed name is a type or group. "[word]" does not cover
  // "word\password", and "[WORD\password]" fails, so bracketed names are matched with case.
  const std::vector<Case> cases = {
      {L"jpg", &photo, S_OK},
      {L"JPG", &photo, S_OK},
      {L"jpeg", &photo, S_FALSE},
      {L"[jpeg]", &photo, S_OK},
      {L"[images]", &photo, S_OK},
      {L"[documents]", &photo, S_FALSE},
      {L"[nothing]", &photo, S_FALSE},
      {L"[word]", &locked, S_FALSE},
      {L"[word\\password]", &locked, S_OK},
      {L"[documents]", &locked, S_OK},
      {L"[WORD\\password]", &locked, S_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type, c.type + wcslen(c.type)) + " " + *c.file);
    EXPECT_EQ(
        classifier.main->IsKindOf(BstrPtr(c.type).get(), BstrPtr(std::wstring(c.file->begin(), c.file->end())).get()),
        c.hr);
  }
  // A file that does not exist is an argument error rather than S_FALSE.
  EXPECT_EQ(classifier.main->IsKindOf(BstrPtr(L"[word]").get(), BstrPtr(L"/no/such/file").get()), E_INVALIDARG);
  // The file classified last is not looked at again: its content changes, the answer does not.
  const std::wstring lockedPath(locked.begin(), locked.end());
  EXPECT_EQ(classifier.main->IsKindOf(BstrPtr(L"[word\\password]").get(), BstrPtr(lockedPath).get()), S_OK);
  WriteFile(locked, JfifHead());
  // The file now holds JFIF bytes, but it is the file classified last, so its stored type
  // "word\password" answers again.
  EXPECT_EQ(classifier.main->IsKindOf(BstrPtr(L"[word\\password]").get(), BstrPtr(lockedPath).get()), S_OK);
  EXPECT_EQ(classifier.main->IsKindOf(BstrPtr(L"[jpeg]").get(), BstrPtr(lockedPath).get()), S_FALSE);
  // Another file in between, and the changed one is classified afresh.
  EXPECT_EQ(
      classifier.main->IsKindOf(BstrPtr(L"[jpeg]").get(), BstrPtr(std::wstring(photo.begin(), photo.end())).get()),
      S_OK);
  // Classifying the photo in between replaced the stored result, so the changed file is read
  // afresh and is now jpeg.
  EXPECT_EQ(classifier.main->IsKindOf(BstrPtr(L"[jpeg]").get(), BstrPtr(lockedPath).get()), S_OK);
}

TEST_F(ClassifierTest, ClassifyContentFallsBackToTheMediaType) {
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  classifier.main->Initialize();
  const std::string unknown = File("blob.qqq", "opaque bytes");
  const std::string photo = File("photo.bin", JfifHead());
  struct Case {
    const std::string* file;
    const wchar_t* mime;
    HRESULT hr;
    const wchar_t* type;
    LONG method;
  };
  // The media type decides only when the content gives nothing. It is matched after trimming
  // spaces, without regard to case, and with parameters after ";" dropped. Partial forms such as
  // "text/h" or "/html", and an empty string, give S_FALSE. The photo's magic number beats the
  // media type.
  const std::vector<Case> cases = {
      {&unknown, L"text/html", S_OK, L"html", kClassifyMimeType},
      {&unknown, L"  Text/HTML ; charset=\"utf-8\"", S_OK, L"html", kClassifyMimeType},
      {&unknown, L"application/pdf", S_OK, L"pdf", kClassifyMimeType},
      {&unknown, L"text/h", S_FALSE, L"", kClassifyNone},
      {&unknown, L"/html", S_FALSE, L"", kClassifyNone},
      {&unknown, L"application/x-unknown", S_FALSE, L"", kClassifyNone},
      {&unknown, L"", S_FALSE, L"", kClassifyNone},
      {&photo, L"text/html", S_OK, L"jpeg", kClassifyMagicNumber},
  };
  for (const Case& c : cases) {
    BstrPtr type;
    EXPECT_EQ(classifier.content->ClassifyContent(BstrPtr(std::wstring(c.file->begin(), c.file->end())).get(),
                                                  BstrPtr(c.mime).get(), type.out()),
              c.hr);
    EXPECT_EQ(type.str(), c.type);
    LONG method = -1;
    classifier.main->GetClassifyMethod(&method);
    EXPECT_EQ(method, c.method);
  }
  BstrPtr type;
  EXPECT_EQ(
      classifier.content->ClassifyContent(BstrPtr(L"/no/such/file").get(), BstrPtr(L"text/html").get(), type.out()),
      E_INVALIDARG);
  // A missing file and a null out pointer both give E_INVALIDARG from GetFileType.
  EXPECT_EQ(classifier.main->GetFileType(BstrPtr(L"/no/such/file").get(), type.out()), E_INVALIDARG);
  EXPECT_EQ(classifier.main->GetFileType(BstrPtr(std::wstring(unknown.begin(), unknown.end())).get(), nullptr),
            E_INVALIDARG);
}

// The loop stops at the first result other than S_OK, whether that is the S_FALSE at the end or an
// error.
std::vector<std::wstring> WalkNames(IEnumFileTypes* walker) {
  std::vector<std::wstring> names;
  BstrPtr name, description;
  LONG kind = 0;
  while (walker->Next(name.out(), description.out(), &kind) == S_OK) names.push_back(name.str());
  return names;
}

TEST_F(ClassifierTest, EnumeratorsWalkNamesInOrderWithoutRegardToCase) {
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  classifier.main->Initialize();
  amcom::ComPtr<IEnumFileTypes> walker;
  ASSERT_EQ(classifier.main->GetFileTypeEnumerator(walker.Out()), S_OK);
  const std::vector<std::wstring> names = WalkNames(walker.Get());
  EXPECT_GT(names.size(), 250u);  // 240 types, 12 groups, 8 decomposition groups
  for (size_t i = 1; i < names.size(); ++i) {
    // Order ignores case, so neighbours equal apart from case are accepted by the <= 0 test.
    EXPECT_LE(wcscasecmp(names[i - 1].c_str(), names[i].c_str()), 0) << "after " << names.size();
  }
  // Details belong to the entry Next gave last: a group has none, a type has its own.
  ASSERT_EQ(walker->Reset(), S_OK);
  BstrPtr name, description, group, extensions;
  LONG kind = 0, magic = -1, clsid = -1, logic = -1;
  // Right after Reset nothing has been returned yet, so there is no current type and no group.
  EXPECT_EQ(walker->GetGroup(group.out()), S_FALSE);
  bool sawGroup = false, sawJpeg = false;
  while (walker->Next(name.out(), description.out(), &kind) == S_OK) {
    if (name.str() == L"archives") {
      sawGroup = true;
      // The test expects kind 2 for a group and kind 1 for a file type.
      EXPECT_EQ(kind, 2);
      EXPECT_EQ(walker->GetGroup(group.out()), S_FALSE);
      EXPECT_EQ(walker->GetDetails(&magic, &clsid, &logic, extensions.out()), S_FALSE);
    } else if (name.str() == L"jpeg") {
      sawJpeg = true;
      EXPECT_EQ(kind, 1);
      EXPECT_EQ(description.str(), L"JPEG image");
      EXPECT_EQ(walker->GetGroup(group.out()), S_OK);
      EXPECT_EQ(group.str(), L"images");
      EXPECT_EQ(walker->GetDetails(&magic, &clsid, &logic, extensions.out()), S_OK);
      EXPECT_EQ(magic, 1);
      EXPECT_EQ(clsid, 0);
      EXPECT_EQ(logic, 0);
      // The extensions are joined with "; ", and a trailing separator is kept after the last one.
      EXPECT_EQ(extensions.str(), L".jpg; .jpeg; .jpe; .jfif; ");
    }
  }
  EXPECT_TRUE(sawGroup && sawJpeg);
  // Once the end is reached, further calls keep returning S_FALSE.
  EXPECT_EQ(walker->Next(name.out(), description.out(), &kind), S_FALSE);

  amcom::ComPtr<IEnumDocumentDecompositionFileTypes> decomposition;
  ASSERT_EQ(classifier.main->GetDocumentDecompositionEnumerator(decomposition.Out()), S_OK);
  // The empty loop only advances the walk until "excel" is the current entry, or the walk ends.
  while (decomposition->Next(name.out(), description.out(), &kind) == S_OK && name.str() != L"excel") {
  }
  // On this enumerator the group is the decomposition group, not the ordinary group "documents".
  EXPECT_EQ(decomposition->GetGroup(group.out()), S_OK);
  EXPECT_EQ(group.str(), L"spreadsheet-formats");

  // The registered enumerator class on its own walks the same table.
  amcom::ComPtr<IEnumFileTypes> standalone;
  ASSERT_EQ(CoCreateInstance(CLSID_EnumFileTypes, nullptr, CLSCTX_INPROC_SERVER, IID_IEnumFileTypes,
                             reinterpret_cast<void**>(standalone.Out())),
            S_OK);
  // Comparing against the classifier's walk checks that both see the same names in the same order.
  EXPECT_EQ(WalkNames(standalone.Get()), names);
  // The walk outlives the classifier that made it.
  ASSERT_EQ(walker->Reset(), S_OK);
  // Every classifier interface is dropped, but the walker still holds the shared table, so the
  // walk continues unchanged.
  classifier.main.Reset();
  classifier.details.Reset();
  classifier.toolTip.Reset();
  classifier.content.Reset();
  EXPECT_EQ(WalkNames(walker.Get()), names);
}

TEST_F(ClassifierTest, TheUserFileBesideTheModuleAddsAndReplacesTypes) {
  WriteFile(Installation::Get().UserFile(),
            "; our own types\r\n[FileTypes]\r\nType = ledger\r\nDescription = Ledger file\r\nExtension = .ldg\r\n"
            "Group = user\r\nMagicNumberType = START\r\nMagicNumberSize = 4\r\nMagicNumberOffset = 0\r\n"
            "MagicNumber = \"LDGR\"\r\nType = notes\r\nExtension = .txt\r\nGroup = documents\r\n");
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  classifier.main->Initialize();
  // Removing the file after Initialize shows that the object has already taken its table. The
  // types it added still work below.
  std::filesystem::remove(Installation::Get().UserFile());
  LONG method = -1;
  EXPECT_EQ(classifier.Type(File("books.qqq", "LDGR0001"), &method), L"ledger");
  EXPECT_EQ(method, kClassifyMagicNumber);
  // The user type "notes" claims ".txt", so it takes that extension from the built-in "text".
  EXPECT_EQ(classifier.Type(File("readme.txt", "plain words"), &method), L"notes");
  EXPECT_EQ(method, kClassifyExtension);
  EXPECT_EQ(classifier.details->IsTypeInGroup(BstrPtr(L"ledger").get(), BstrPtr(L"user").get()), S_OK);
  // An object made without the user file knows neither.
  Classifier plain;
  ASSERT_EQ(plain.Create(), S_OK);
  plain.main->Initialize();
  EXPECT_EQ(plain.Type(File("readme2.txt", "plain words")), L"text");
}

// The table is parsed once for the process and shared read-only; a changed user file gives a new table and leaves
// the one already handed out as it was.
TEST_F(ClassifierTest, TheTableIsParsedOnceAndAgainWhenTheUserFileChanges) {
  const std::string userFile = Installation::Get().UserFile();
  std::filesystem::remove(userFile);
  // Get returns the shared table, its ID-to-extension list, and whether the built-in part loaded.
  const ClassifierTableCache::Table first = ClassifierTableCache::Get(userFile);
  ASSERT_TRUE(first.builtInLoaded);
  // An unchanged user file yields the very same table pointer, not a second parse.
  EXPECT_EQ(ClassifierTableCache::Get(userFile).table, first.table);
  bool pdfId = false;
  // At least one entry must have ID 1557 with a non-empty extension.
  for (const auto& [id, extension] : *first.fileIds) pdfId = pdfId || (id == 1557 && !extension.empty());
  EXPECT_TRUE(pdfId);
  WriteFile(userFile,
            "[FileTypes]\r\nType = ledger\r\nDescription = Ledger file\r\nExtension = .ldg\r\nGroup = user\r\n");
  const ClassifierTableCache::Table edited = ClassifierTableCache::Get(userFile);
  std::filesystem::remove(userFile);
  EXPECT_NE(edited.table, first.table);
  EXPECT_NE(edited.table->FindFileType(L"ledger"), nullptr);
  // The table handed out before the change is left as it was.
  EXPECT_EQ(first.table->FindFileType(L"ledger"), nullptr);
  const ClassifierTableCache::Table without = ClassifierTableCache::Get(userFile);
  EXPECT_EQ(without.table->FindFileType(L"ledger"), nullptr);
  // With the user file gone again, the table loses "ledger" and keeps the same number of ID
  // entries.
  EXPECT_EQ(without.fileIds->size(), first.fileIds->size());
}

TEST_F(ClassifierTest, TheEnginesRecordIdIsCheckedAgainstTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    const wchar_t* type;
  };
  // The same 4-byte tag every 8 bytes is expected as "dbf"; differing tags, or a file too short to
  // repeat, give "datafile". Every case is still credited to the engine.
  const std::vector<Case> cases = {
      {"fixed.rec", "ABCD0001ABCD0002ABCD0003", L"dbf"},
      {"loose.rec", "ABCD0001WXYZ0002QRST0003", L"datafile"},
      {"short.rec", "ABCD", L"datafile"},
  };
  const std::string alternative = Installation::Get().Root() + "/record-engine";
  std::filesystem::create_directories(alternative + "/ContentAccess");
  std::filesystem::copy_file(RECORD_ENGINE_MODULE, alternative + "/ContentAccess/libunpackcore.so",
                             std::filesystem::copy_options::overwrite_existing);
  // Set directly, so the next test's SetUp puts the normal root back.
  SetInstallPath(alternative);
  for (const Case& c : cases) {
    Classifier classifier;
    ASSERT_EQ(classifier.Create(), S_OK);
    ASSERT_EQ(classifier.main->Initialize(), S_OK);
    LONG method = -1;
    EXPECT_EQ(classifier.Type(File(c.name, c.bytes), &method), c.type) << c.name;
    EXPECT_EQ(method, kClassifyEngine);
  }
  // A file that cannot be opened keeps the engine's ID.
  EXPECT_EQ(FileClassifier::RemapFileId(1711, "/no/such/file"), 1711);
  EXPECT_EQ(FileClassifier::RemapFileId(1300, "/no/such/file"), 1300);
}

}  // namespace

namespace {

// Damaged compound files are typed without a hang (SIGALRM would end a hung process) and never match a check:
// their WordDocument header holds no encryption bit whatever the damage leaves of it.
TEST_F(ClassifierTest, DamagedCompoundFilesAreTypedWithoutHangingOrMatchingAContentCheck) {
  for (bool engine : {true, false}) {
    Installation::Get().UseEngine(engine);
    Classifier classifier;
    ASSERT_EQ(classifier.Create(), S_OK);
    classifier.main->Initialize();
    for (const char* damage : {"none", "stream chain loop", "directory chain loop", "sector past the end",
                               "directory cycle", "root is its own child", "root has a sibling", "stray table slot"}) {
      SCOPED_TRACE(std::string(damage) + (engine ? " with engine" : " without engine"));
      const std::string path = File("damaged.doc", harness::CraftedCompoundFile(damage));
      // Without a handler, SIGALRM ends the process if typing takes more than 20 seconds; alarm(0)
      // then cancels the timer.
      alarm(20);
      LONG method = -1;
      const std::wstring type = classifier.Type(path, &method);
      alarm(0);
      // A backslash would mean a sub-type was found, which a content check would have to add.
      EXPECT_EQ(type.find(L'\\'), std::wstring::npos) << std::string(type.begin(), type.end());
      EXPECT_NE(method, kClassifyContentLogic);
      EXPECT_FALSE(type.empty());
    }
  }
}

}  // namespace

namespace {

// The engine learns the table's extensions (a ZIP named .jar is a Java archive), also when it is created by a
// later Initialize than the one that loaded the table.
TEST_F(ClassifierTest, TheEngineLearnsTheTablesExtensionsWhenEverItComes) {
  // 22 bytes: the 4-byte tag and 18 zeros, the size of an empty ZIP end record. Only the name
  // differs between the two files.
  const std::string jar = File("lib.jar", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  const std::string zip = File("lib.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  Installation::Get().UseEngine(false);
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  // The first Initialize loads the table with no engine. The second makes the engine later, and it
  // must still be told the table's extensions.
  ASSERT_EQ(classifier.main->Initialize(), S_FALSE);
  Installation::Get().UseEngine(true);
  ASSERT_EQ(classifier.main->Initialize(), S_OK);
  LONG method = -1;
  EXPECT_EQ(classifier.Type(jar, &method), L"jar");
  EXPECT_EQ(method, kClassifyEngine);
  EXPECT_EQ(classifier.Type(zip, &method), L"zip");
  EXPECT_EQ(method, kClassifyEngine);
}

}  // namespace

namespace {

// RegGetValueW takes and returns the size in bytes, here 512 wide characters. Any failure,
// including a value too long for the buffer, reads as "<missing>".
std::wstring ClassesRootText(const std::wstring& key, const wchar_t* value = nullptr) {
  wchar_t text[512] = {};
  DWORD bytes = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return text;
}

// What amregsvr left in the registry for the module: both public classes by ProgID, apartment threaded,
// programmable, naming the type library; the decomposition enumerator stays unregistered.
TEST_F(ClassifierTest, RegistrationNamesBothClassesByProgId) {
  struct Case {
    const wchar_t* progId;
    const GUID* clsid;
    const wchar_t* key;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"HalskClassify.HalskClassify", &CLSID_HalskClassify, L"CLSID\\{73574862-AF2D-11D4-9A5C-00062989BF4C}",
       L"HalskClassify Class"},
      {L"HalskClassify.HalskClassify.1", &CLSID_HalskClassify, L"CLSID\\{73574862-AF2D-11D4-9A5C-00062989BF4C}",
       L"HalskClassify Class"},
      {L"HalskClassify.EnumFileTypes", &CLSID_EnumFileTypes, L"CLSID\\{C015B2A9-EFF9-11D4-9A90-00062989BF4C}",
       L"EnumFileTypes Class"},
      {L"HalskClassify.EnumFileTypes.1", &CLSID_EnumFileTypes, L"CLSID\\{C015B2A9-EFF9-11D4-9A90-00062989BF4C}",
       L"EnumFileTypes Class"},
  };
  const std::string module = Installation::Get().ModuleFolder() + "/libFerrinClassify.so";
  for (const Case& c : cases) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK);
    EXPECT_EQ(clsid, *c.clsid);
    const std::wstring key = c.key;
    EXPECT_EQ(ClassesRootText(key), c.text);
    EXPECT_EQ(ClassesRootText(key + L"\\InprocServer32"), std::wstring(module.begin(), module.end()));
    // The threading model is a named value under InprocServer32, unlike the default values read
    // above.
    EXPECT_EQ(ClassesRootText(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ClassesRootText(key + L"\\TypeLib"), L"{73574851-AF2D-11D4-9A5C-00062989BF4C}");
    HKEY programmable = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + L"\\Programmable").c_str(), 0, KEY_READ, &programmable),
              ERROR_SUCCESS);
    RegCloseKey(programmable);
  }
  // The decomposition enumerator's class key must be absent, so creating it by class ID fails with
  // REGDB_E_CLASSNOTREG.
  EXPECT_EQ(ClassesRootText(L"CLSID\\{1DCDC7D2-C644-4138-B38B-24DA032DFD32}"), L"<missing>");
  amcom::ComPtr<IUnknown> unregistered;
  EXPECT_EQ(CoCreateInstance(CLSID_EnumDocumentDecompositionFileTypes, nullptr, 23, IID_IUnknown,
                             reinterpret_cast<void**>(unregistered.Out())),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
