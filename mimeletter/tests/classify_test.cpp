// Text parts typed by the real classifier (FerrinClassify, created by class identifier after amregsvr registered
// it): a base64 text part holding a program, a text/plain part that is HTML, which answer wins, the part's file
// replaced or kept when it cannot be moved aside, and a message processed without a classifier, whose
// connection (one a message, shared by its parts) is tried again on every use until one is registered.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "family/textcodec/Base64.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/textcodec/CharsetEncodedDataArray.h"
#include "fileclassify/tests/ClassifierFixture.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CClassifyHelper.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CTextMimeContent.h"
#include "mimeletter/IPropertyDataSource.h"
#include "mimeletter/CamClassify.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using classifytest::Installation;
using lettertest::Base64;

std::string PeImage() {
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  image[0x44] = 0x64;
  image[0x45] = static_cast<char>(0x86);
  image[0x56] = 0x22;
  for (int i = 0x100; i < 0x200; ++i) image[i] = static_cast<char>(i * 7);  // bytes no charset keeps as they are
  return image;
}

// A message with a text body and one attached text part.
std::string Message(const std::string& attachmentHeaders, const std::string& attachmentBody) {
  return "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
         "X-Envelope-To: <one@example.test>\r\n"
         "From: sender@example.org\r\nTo: one@example.test\r\nSubject: typed\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n"
         "--b1\r\n" +
         attachmentHeaders + "\r\n" + attachmentBody + "\r\n--b1--\r\n";
}

std::string ProgramMessage() {
  return Message("Content-Type: text/plain; name=\"readme.txt\"\r\nContent-Transfer-Encoding: base64\r\n",
                 Base64(PeImage()));
}

CStringW StoreText(CAttachment* part, const wchar_t* key) {
  CStringW value;
  ReadDataStoreString(part->GetDataStore(), key, value, L"(none)");
  return value;
}

int StoreInt(CAttachment* part, const wchar_t* key) {
  int value = -1;
  ReadDataStoreInt(part->GetDataStore(), key, value, -1);
  return value;
}

std::string FileBytes(const CStringW& path) { return harness::ReadTextFile(amwin::ToUtf8(path.GetString())); }

void Register(bool on) {
  harness::SpawnOptions options;
  options.argv = {AMREGSVR};
  if (!on) options.argv.push_back("-u");
  options.argv.push_back(Installation::Get().ModuleFolder() + "/libFerrinClassify.so");
  std::string output;
  ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(60)), 0) << output;
}

// Without CAP_DAC_OVERRIDE (on this thread only) even root obeys a folder's permission bits.
class FolderPermissionsApply {
 public:
  FolderPermissionsApply() {
    m_header.version = _LINUX_CAPABILITY_VERSION_3;
    syscall(SYS_capget, &m_header, m_saved);
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    syscall(SYS_capset, &m_header, lowered);
  }
  ~FolderPermissionsApply() { syscall(SYS_capset, &m_header, m_saved); }

 private:
  __user_cap_header_struct m_header{};
  __user_cap_data_struct m_saved[2]{};
};

class ClassifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    Installation::Get().UseEngine(true);
  }

  // The message demimed; its attached part (after the header pseudo-part and the body).
  CAttachment* Attached(const std::string& bytes) {
    const std::string path = m_folder.Path() + "/message" + std::to_string(++m_count) + ".eml";
    harness::WriteTextFile(path, bytes);
    m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                               CStringW(amwin::FromUtf8(m_folder.Path() + "/work").c_str()), nullptr,
                                               0, 0);
    for (IAttachment* part = m_message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      auto* attachment = static_cast<CAttachment*>(part);
      if (attachment->GetFullPath().Find(L"readme") >= 0 || attachment->GetFullPath().Find(L"page") >= 0) {
        return attachment;
      }
    }
    return nullptr;
  }

  // The part typed as a text part that is not a body text (whose decoded file the classifier sees as well):
  // its decoded temporary file typed, then the part. ClassifyPart's result.
  static int TypeAsTextAttachment(CAttachment* part) {
    auto* agent = dynamic_cast<CTextMimeContent*>(part->GetHandler());
    if (agent == nullptr) return -1;
    part->SetType(part->GetType() & ~0x100u);
    CCharsetEncodedDataArray* array = agent->GetBodyText()->GetEncodedDataArray();
    array->PushBodyDataToDisk();
    agent->ClassifyDecodedTemp(array->GetPString()->GetEncodedArchiveFilename());
    part->Close();
    return agent->ClassifyPart();
  }

  harness::TempFolder m_folder{"mimeletter-classify-"};
  std::unique_ptr<CMimeLetter2> m_message;
  int m_count = 0;
};

TEST(IsBetterDecodedType, DecidesByTypesAndMethods) {
  const struct {
    const wchar_t* decoded;
    const wchar_t* part;
    DWORD decodedMethod;
    DWORD partMethod;
    int verdict;
  } cases[] = {
      {L"", L"exe", 2, 2, 0},          {L"Unknown", L"", 2, 0, 0},        {L"TXT", L"", 2, 0, 0},
      {L"text", L"", 2, 0, 0},         {L"exe", L"", 2, 0, 1},            {L"exe", L"UNKNOWN", 1, 2, 1},
      {L"exe", L"zip", 16, 2, 0},      {L"exe", L"txt", 2, 1, 1},         {L"exe", L"Text", 1, 1, -1},
      {L"exe", L"word", 2, 4, 0},      {L"exe", L"word", 4, 8, 1},        {L"exe", L"word", 2, 8, 0},
      {L"exe", L"html", 2, 16, 1},     {L"exe", L"html", 1, 16, -1},      {L"exe", L"zip", 2, 2, 1},
      {L"exe", L"zip", 1, 2, 0},       {L"exe", L"zip", 32, 1, 1},        {L"exe", L"zip", 1, 32, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTextMimeContent::IsBetterDecodedType(c.decoded, c.part, c.decodedMethod, c.partMethod), c.verdict)
        << amwin::ToUtf8(c.decoded) << " / " << amwin::ToUtf8(c.part) << " " << c.decodedMethod << " "
        << c.partMethod;
  }
}

// As a body text the part is typed by its own file, which holds the decoded text as UTF-8; as a text part that
// is not the body its decoded file is typed too, is the better answer, and replaces the part's file.
TEST_F(ClassifyTest, ABase64TextPartHoldingAProgramIsTypedAndItsFileBecomesTheProgram) {
  CAttachment* part = Attached(ProgramMessage());
  ASSERT_NE(part, nullptr);
  ASSERT_TRUE(part->IsType(0x100));
  EXPECT_STREQ(StoreText(part, L"DecodedTempClassifyType").GetString(), L"(none)");
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"text");
  EXPECT_EQ(StoreInt(part, L"AttClassifyMethod"), 1);
  EXPECT_NE(FileBytes(part->GetFullPath()), PeImage());

  EXPECT_EQ(TypeAsTextAttachment(part), 1);
  EXPECT_STREQ(StoreText(part, L"DecodedTempClassifyType").GetString(), L"exe");
  EXPECT_EQ(StoreInt(part, L"DecodedTempClassifyMethod"), 32);  // the engine knew it
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"exe");
  EXPECT_EQ(StoreInt(part, L"AttClassifyMethod"), 32);
  EXPECT_STREQ(part->GetClassifyType(), L"exe");
  EXPECT_EQ(FileBytes(part->GetFullPath()), PeImage());
  // The decoded file is back under its own name for as long as the part lives.
  EXPECT_TRUE(fs::exists(amwin::ToUtf8(StoreText(part, L"DecodedTempFilename").GetString())));
}

TEST_F(ClassifyTest, ATextPlainPartThatIsHtmlIsTypedHtml) {
  const std::string html = "<html><head><title>t</title></head><body><p>Hello</p></body></html>\r\n";
  CAttachment* part = Attached(Message("Content-Type: text/plain; name=\"page.txt\"\r\n"
                                       "Content-Transfer-Encoding: base64\r\n",
                                       Base64(html)));
  ASSERT_NE(part, nullptr);
  // Typed while the message was demimed.
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"html");
  EXPECT_EQ(TypeAsTextAttachment(part), 1);
  EXPECT_STREQ(StoreText(part, L"DecodedTempClassifyType").GetString(), L"html");
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"html");
  EXPECT_EQ(FileBytes(part->GetFullPath()), html);
}

TEST_F(ClassifyTest, APartWhoseFileCannotBeMovedAsideKeepsItsFileAndItsOwnType) {
  CAttachment* part = Attached(ProgramMessage());
  ASSERT_NE(part, nullptr);
  const CStringW file = part->GetFullPath();
  const std::string before = FileBytes(file);
  const std::string folder = fs::path(amwin::ToUtf8(file.GetString())).parent_path();
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  {
    FolderPermissionsApply permissions;
    EXPECT_EQ(TypeAsTextAttachment(part), 0);
  }
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_STREQ(StoreText(part, L"DecodedTempClassifyType").GetString(), L"exe");
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"text");
  // Writable again, the decoded program replaces it.
  auto* agent = dynamic_cast<CTextMimeContent*>(part->GetHandler());
  EXPECT_EQ(agent->ClassifyPart(), 1);
  EXPECT_EQ(FileBytes(file), PeImage());
}

TEST_F(ClassifyTest, ADecodedFileThatCannotBeCopiedLeavesThePartsFileInPlace) {
  CAttachment* part = Attached(ProgramMessage());
  ASSERT_NE(part, nullptr);
  const CStringW file = part->GetFullPath();
  const std::string before = FileBytes(file);
  auto* agent = dynamic_cast<CTextMimeContent*>(part->GetHandler());
  ASSERT_NE(agent, nullptr);
  part->GetDataStore()->SetData(L"DecodedTempClassifyType", L"exe");
  part->GetDataStore()->SetData(L"DecodedTempClassifyMethod", 2);
  part->GetDataStore()->SetData(L"DecodedTempFilename", (file + L".gone").GetString());
  part->Close();
  EXPECT_EQ(agent->ClassifyPart(), 0);
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"text");
  // The moved-aside file came back; nothing is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(amwin::ToUtf8(file.GetString())).parent_path())) {
    if (entry.path().filename().string().rfind("readme", 0) == 0) ++files;
  }
  EXPECT_EQ(files, 1);
}

// Registers or unregisters the classifier for a scope, and leaves it registered.
class Registration {
 public:
  explicit Registration(bool on) { Register(on); }
  ~Registration() { Register(true); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
};

TEST_F(ClassifyTest, WithoutAClassifierTypesStayEmptyAndTheMessageIsProcessedUntilOneIsRegistered) {
  Registration unregistered(false);
  CAttachment* part = Attached(ProgramMessage());
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"");
  EXPECT_EQ(TypeAsTextAttachment(part), 0);
  EXPECT_STREQ(StoreText(part, L"DecodedTempClassifyType").GetString(), L"");
  EXPECT_NE(FileBytes(part->GetFullPath()), PeImage());  // the text as decoded stays

  // The agent's client connects once a classifier is registered: the part is typed now.
  Register(true);
  EXPECT_EQ(TypeAsTextAttachment(part), 1);
  EXPECT_STREQ(StoreText(part, L"CLASSIFY_TYPE").GetString(), L"exe");
  CAttachment* next = Attached(ProgramMessage());
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(StoreText(next, L"CLASSIFY_TYPE").GetString(), L"text");
}

// A text part that is not the body, with no charset of its own in a message whose subject names one, gets a second
// copy decoded in that charset; not when its classification found the decoded text to be a file of another type
// and put that in the part's place.
TEST_F(ClassifyTest, TheSubjectCharsetCopyGoesWhenTheDecodedFileTakesThePartsPlace) {
  RegistryKey views(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server\\EncodingViews");
  ASSERT_TRUE(views.open(KEY_READ | KEY_WRITE, true));
  ASSERT_TRUE(views.setDWORDValue(L"koi8-r", 1));
  class DecodingPart : public CAttachment {
   public:
    explicit DecodingPart(CMimeLetter2* message) : CAttachment(message) {}
    using CAttachment::DecodeBody;
  };
  const struct {
    std::string decoded;
    bool copy;
  } cases[] = {{PeImage(), false}, {"plain words\r\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    const std::string path = m_folder.Path() + "/message" + std::to_string(++m_count) + ".eml";
    harness::WriteTextFile(path, "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
                                 "Subject: =?koi8-r?B?8NLJ?=\r\nContent-Type: text/plain\r\n\r\nbody\r\n");
    m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                               CStringW(amwin::FromUtf8(m_folder.Path() + "/work").c_str()), nullptr,
                                               0, 0);
    ASSERT_NE(m_message->GetAttachmentHead(), nullptr);
    DecodingPart part(m_message.get());
    part.SetContentType("text/plain; name=\"readme.txt\"");
    part.ParseTypeInfo(part.GetContentField());
    part.SetDeclaredName(L"part1");  // judged by its type: a text agent, as a text part's construction gives
    part.ReViewEncodingHandler();
    ASSERT_NE(dynamic_cast<CTextMimeContent*>(part.GetHandler()), nullptr);
    part.GetHandler()->SetEncoding("base64");
    part.SetDeclaredName(L"readme.txt");
    part.SetDeclaredExt(L"txt");
    const std::string encoded = m_folder.Path() + "/encoded" + std::to_string(m_count) + ".txt";
    harness::WriteTextFile(encoded, Base64(c.decoded));
    CFileMsg source;
    ASSERT_TRUE(source.Open(CStringW(amwin::FromUtf8(encoded).c_str()).GetString(), CFile::modeRead));
    ASSERT_EQ(part.DecodeBody(CBufferEx<char>(), source, 0, CStringW()), 1);
    EXPECT_EQ(part.IsType(0x100000) != FALSE, c.copy);
    std::unique_ptr<CAttachment> copy(part.GetESiblingPtr());
    EXPECT_EQ(copy != nullptr, c.copy);
    bool copyFile = false;
    for (const auto& entry : fs::directory_iterator(amwin::ToUtf8(part.GetPath().GetStdString()))) {
      copyFile |= entry.path().filename().string() == "readme.txt(Encoding-koi8-r)";
    }
    EXPECT_EQ(copyFile, c.copy);
    copy.reset();
  }
}

TEST_F(ClassifyTest, AFailedConnectionIsTriedAgainOnTheNextCall) {
  CClassifyHelper helper;
  {
    Registration unregistered(false);
    EXPECT_FALSE(helper.Connect());
    EXPECT_EQ(helper.GetClassifier(), nullptr);
  }
  EXPECT_TRUE(helper.Connect());
  EXPECT_NE(helper.GetClassifier(), nullptr);
}

// The helper is a framework object: held and deleted through that base, a connected helper lets its
// classifier go.
TEST_F(ClassifyTest, AHelperHeldAsAFrameworkObjectReleasesItsClassifier) {
  std::unique_ptr<CObject> object = std::make_unique<CClassifyHelper>();
  auto* helper = dynamic_cast<CClassifyHelper*>(object.get());
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(helper->Connect());
  EXPECT_NE(helper->GetClassifier(), nullptr);
  object.reset();
}

// A classifier registered while a message's parts are made types the parts made after that: the message's
// connection, failed for an earlier part, is tried again for the next one.
TEST_F(ClassifyTest, AMessagesFailedConnectionIsTriedAgainForItsNextPart) {
  // Asked for the decoded file's type of each text part just before the part is typed: once a second part asks,
  // the classifier is registered.
  class RegisterForTheSecondPart : public IPropertyDataSource {
   public:
    BOOL SupplyMessageData(CMimeLetter2*, IDataStore*) override { return FALSE; }
    BOOL SupplyPartData(CAttachment* part, IDataStore*) override {
      if (m_first == nullptr) m_first = part;
      if (part != m_first && !m_registered) {
        Register(true);
        m_registered = true;
      }
      return FALSE;
    }
    CAttachment* m_first = nullptr;
    bool m_registered = false;
  };
  Registration unregistered(false);
  RegisterForTheSecondPart source;
  const std::string path = m_folder.Path() + "/message" + std::to_string(++m_count) + ".eml";
  harness::WriteTextFile(path, ProgramMessage());
  m_message = std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                             CStringW(amwin::FromUtf8(m_folder.Path() + "/work").c_str()), nullptr,
                                             0, 0);
  ASSERT_TRUE(m_message->RegisterDataSource(L"DecodedTempClassifyType", &source));
  ASSERT_NE(m_message->GetAttachmentHead(), nullptr);
  ASSERT_TRUE(source.m_registered);
  CAttachment* readme = nullptr;
  for (IAttachment* part = m_message->GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    if (part->GetFullPath().Find(L"readme") >= 0) readme = static_cast<CAttachment*>(part);
  }
  ASSERT_NE(readme, nullptr);
  ASSERT_NE(source.m_first, readme);
  EXPECT_STREQ(StoreText(source.m_first, L"CLASSIFY_TYPE").GetString(), L"");
  EXPECT_STREQ(StoreText(readme, L"CLASSIFY_TYPE").GetString(), L"text");
  m_message->UnregisterDataSource(L"DecodedTempClassifyType", &source);
}

TEST_F(ClassifyTest, TheClientTakesTheMimeMapForAFileWithoutTypeAndRunsWithoutTheEngine) {
  const std::string path = m_folder.Path() + "/blob";
  harness::WriteTextFile(path, std::string(64, '\x01'));
  const CStringW file(amwin::FromUtf8(path).c_str());
  Installation::Get().UseEngine(false);
  {
    // Without the engine Initialize answers S_FALSE, which still connects.
    CClassifyHelper helper;
    EXPECT_TRUE(helper.Connect());
    CamClassify classify;
    DWORD method = 0;
    EXPECT_STREQ(classify.Classify(file, L"application/x-msdownload", &method).GetString(), L"exe");
    EXPECT_EQ(method, 16u);
    EXPECT_STREQ(classify.Classify(file, L"application/x-unheard-of", &method).GetString(), L"");
    method = 5;
    EXPECT_STREQ(classify.Classify(L"", L"application/x-msdownload", &method).GetString(), L"");
  EXPECT_EQ(method, 5u);
  }
  Installation::Get().UseEngine(true);
}

}  // namespace
