// Archive parts of a message: the general engine's one type table (office packages stay whole), extraction
// into folders beside the part, children made from the extracted files down to the depth limit, uuencoded files
// decoded member by member, the entry limit from the registry, decompression switched off, and ZIP packing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CDecomp.h"
#include "mimeletter/CDecompRAR.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/ILog.h"
#include "mimeletter/tests/ArchiveFixtures.h"
#include "mimeletter/tests/RarFixture.h"
#include "platform/win/Utf8.h"

#include "generated/MimeLetter_messages.h"

using archivetest::Fixture;
using archivetest::FolderFiles;
using archivetest::MustSh;

namespace {

constexpr DWORD kOutcomeBits = 0x5 | 0x800 | 0x1000 | 0x4000 | 0x40000 | 0x200000 | 0x400006;

struct Logged {
  DWORD id;
  std::wstring path;  // the last insert of message 6
};

class CapturingLog : public ILog {
 public:
  void LogMessage(HMODULE, UINT, UINT, DWORD messageId, va_list args) override {
    Logged record{messageId, L""};
    if (messageId == mimeletter::MSG_MAX_DEPTH_REACHED) {
      va_list copy;
      va_copy(copy, args);
      va_arg(copy, int);
      va_arg(copy, int);
      record.path = va_arg(copy, const wchar_t*);
      va_end(copy);
    }
    records.push_back(record);
  }
  std::vector<Logged> records;
};

struct Part {
  std::string name;
  std::string path;
  DWORD flags;
  int depth;
  std::string parent;
};

class DecomposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    MustSh(Dir(), "mkdir -p work src/sub && printf 'alpha\\n' > src/a.txt && printf 'beta\\n' > src/sub/b.txt");
  }
  const std::string& Dir() const { return m_tmp.Path(); }
  static CStringW W(const std::string& path) { return CStringW(amwin::FromUtf8(path).c_str()); }

  // Demimes a message of `files` attached (paths relative to Dir()) and lists its parts in pre-order.
  std::vector<Part> Demime(const std::string& files,
                           std::shared_ptr<mimeletter::DecompBudget> budget = nullptr) {
    Fixture(Dir(), "mail", "message.eml", files);
    m_message = std::make_unique<CMimeLetter2>(W(Dir() + "/message.eml"), W(Dir() + "/work"), &m_log, 0, 0);
    if (budget) m_message->SetDecompBudget(std::move(budget));
    std::vector<Part> parts;
    IAttachment* head = m_message->GetAttachmentHead();
    for (IAttachment* p = head != nullptr ? head->GetNextAttachment() : nullptr; p != nullptr;
         p = p->GetNextAttachment()) {
      auto* att = static_cast<CAttachment*>(p);
      IAttachment* parent = p->FindImmediateParent();
      parts.push_back({amwin::ToUtf8(p->GetDeclaredName().GetStdString()), amwin::ToUtf8(p->GetFullPath().GetStdString()),
                       p->GetType(), att->GetLevelDepth(),
                       parent != nullptr ? amwin::ToUtf8(parent->GetDeclaredName().GetStdString()) : ""});
    }
    return parts;
  }
  static const Part* Find(const std::vector<Part>& parts, const std::string& name) {
    for (const Part& p : parts) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }

  harness::TempFolder m_tmp{"mimeletter-decompose-work-"};
  CapturingLog m_log;
  std::unique_ptr<CMimeLetter2> m_message;
};

TEST_F(DecomposeTest, OneTypeTableDecidesWhatIsTakenAndUnpacked) {
  MustSh(Dir(), "zip -q -r a.zip src && 7z a -bd -bso0 a.7z src && tar cf a.tar src && tar czf a.tgz src && "
                "tar cjf a.tbz src && tar cJf a.txz src && gzip -c src/a.txt > a.txt.gz && "
                "bzip2 -c src/a.txt > a.txt.bz2 && xz -c src/a.txt > a.txt.xz && gcab -c a.cab src/a.txt src/sub/b.txt "
                "&& printf 'Rar!\\x1a\\x07\\x00rest' > a.rar && : > empty.zip && printf 'just text\\n' > note.txt");
  Fixture(Dir(), "ooxml", "report.docx");
  Fixture(Dir(), "odf", "report.odt");
  Fixture(Dir(), "sxw", "report.odb");
  const struct {
    const char* file;
    CDecomp::ArchiveType type;
    size_t members;
  } cases[] = {
      {"a.zip", CDecomp::kZip, 2},       {"a.7z", CDecomp::kSevenZip, 2},   {"a.tar", CDecomp::kTar, 2},
      {"a.tgz", CDecomp::kTarGzip, 2},   {"a.tbz", CDecomp::kTarBzip2, 2},  {"a.txz", CDecomp::kTarXz, 2},
      {"a.txt.gz", CDecomp::kGzip, 1},   {"a.txt.bz2", CDecomp::kBzip2, 1}, {"a.txt.xz", CDecomp::kXz, 1},
      {"a.cab", CDecomp::kCab, 2},       {"a.rar", CDecomp::kNoArchive, 0}, {"empty.zip", CDecomp::kNoArchive, 0},
      {"note.txt", CDecomp::kNoArchive, 0}, {"report.docx", CDecomp::kNoArchive, 0},
      {"report.odt", CDecomp::kNoArchive, 0}, {"report.odb", CDecomp::kNoArchive, 0},
      {"missing.zip", CDecomp::kNoArchive, 0},
  };
  CDecomp engine;
  for (const auto& c : cases) {
    const CStringW path = W(Dir() + "/" + c.file);
    EXPECT_EQ(CDecomp::ArchiveTypeOf(path.GetString()), c.type) << c.file;
    EXPECT_EQ(engine.CanProcessFile(path.GetString()), c.type != CDecomp::kNoArchive) << c.file;
    CAttachment part(path, "", "application/octet-stream", 0, nullptr, 0, 1);
    CStringW folder;
    const int result = engine.DecompressFile(part, folder, L"", W(Dir() + "/work").GetString());
    EXPECT_EQ(result, c.type != CDecomp::kNoArchive ? 0 : 1) << c.file;
    EXPECT_EQ(FolderFiles(amwin::ToUtf8(folder.GetStdString())).size(), c.members) << c.file;
    if (c.members > 0) {
      // Beside the part, named after it up to its first '.'.
      const std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
      EXPECT_EQ(amwin::ToUtf8(folder.GetStdString()), Dir() + "/" + stem + ".dir/") << c.file;
      MustSh(Dir(), "rm -rf '" + stem + ".dir'");
    }
  }
}

TEST_F(DecomposeTest, EntryLimitOfTheRegistry) {
  Fixture(Dir(), "entries", "n1000.zip", "1000");
  Fixture(Dir(), "entries", "n1001.zip", "1001");
  CDecomp engine;
  const struct {
    const char* file;
    int result;
    size_t files;
  } cases[] = {{"n1000.zip", 0, 1000}, {"n1001.zip", 1000, 0}};
  for (const auto& c : cases) {
    CAttachment part(W(Dir() + "/" + c.file), "", "application/zip", 0, nullptr, 0, 1);
    CStringW folder;
    EXPECT_EQ(engine.DecompressFile(part, folder, L"", W(Dir()).GetString()), c.result) << c.file;
    EXPECT_EQ(FolderFiles(amwin::ToUtf8(folder.GetStdString())).size(), c.files) << c.file;
    EXPECT_EQ(engine.GetLastCode(), c.result);
  }
}

// One budget for the message: the members of every archive count against it; the archive that would pass it
// and every archive part after it stay whole, marked, and the message logs it once.
TEST_F(DecomposeTest, TheMessagesBudgetIsSharedByItsArchives) {
  Fixture(Dir(), "entries", "a.zip", "6");
  Fixture(Dir(), "entries", "b.zip", "6");
  Fixture(Dir(), "entries", "c.zip", "1");
  const auto parts = Demime("a.zip b.zip c.zip", std::make_shared<mimeletter::DecompBudget>(512000000, 10, 30000));
  const struct {
    const char* name;
    bool whole;
  } cases[] = {{"a.zip", false}, {"b.zip", true}, {"c.zip", true}};
  for (const auto& c : cases) {
    const Part* archive = Find(parts, c.name);
    ASSERT_NE(archive, nullptr) << c.name;
    EXPECT_EQ((archive->flags & 0x1000) != 0, c.whole) << c.name;
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [&](const Part& p) { return p.parent == c.name; }),
              c.whole ? 0 : 6)
        << c.name;
  }
  int marked = 0;
  for (IAttachment* p = m_message->GetAttachmentHead(); p != nullptr; p = p->GetNextAttachment()) {
    int spent = 0;
    if (ReadDataStoreInt(p->GetDataStore(), L"DecompositionBudgetSpent", spent, 0) && spent == 1) ++marked;
  }
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(std::count_if(m_log.records.begin(), m_log.records.end(),
                          [](const Logged& r) { return r.id == mimeletter::MSG_ERROR_TEXT; }),
            1);
}

// The CPU time of the budget: an archive still unpacking when it runs out stops, and the budget is spent.
TEST_F(DecomposeTest, TheCpuTimeOfTheBudgetStopsAnArchive) {
  Fixture(Dir(), "zeros", "zeros.zip", "100000000");
  mimeletter::DecompBudget budget(512000000, 1000, 1);
  CDecomp engine;
  engine.SetBudget(&budget);
  CAttachment part(W(Dir() + "/zeros.zip"), "", "application/zip", 1, nullptr, 0, 1);
  CStringW folder;
  EXPECT_EQ(engine.DecompressFile(part, folder, L"", W(Dir()).GetString()), 1003);
  EXPECT_TRUE(FolderFiles(amwin::ToUtf8(folder.GetStdString())).empty());
  EXPECT_TRUE(budget.Spent());
}

TEST_F(DecomposeTest, ArchivesAndUuencodedFilesBecomeChildParts) {
  MustSh(Dir(), "mkdir in && cp src/a.txt in/ && (cd src && zip -q ../in/inner.zip sub/b.txt) && "
                "(cd in && zip -q ../outer.zip a.txt inner.zip) && printf 'Rar!\\x1a\\x07\\x00rest' > old.rar && "
                "(uuencode src/a.txt one.txt; echo; uuencode src/sub/b.txt two.txt) > files.uue");
  Fixture(Dir(), "ooxml", "report.docx");
  const auto parts = Demime("outer.zip files.uue report.docx old.rar");
  const Part* outer = Find(parts, "outer.zip");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->flags & kOutcomeBits, 0x5u);
  const Part* inner = Find(parts, "inner.zip");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->parent, "outer.zip");
  EXPECT_EQ(inner->flags & kOutcomeBits, 0x400006u | 0x5u);
  const Part* b = Find(parts, "b.txt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parent, "inner.zip");
  EXPECT_EQ(b->depth, inner->depth + 1);
  EXPECT_EQ(harness::ReadTextFile(b->path), "beta\n");
  EXPECT_EQ(b->flags & kOutcomeBits, 0x400006u | 0x40000u);  // examined: no archive

  const Part* uue = Find(parts, "files.uue");
  ASSERT_NE(uue, nullptr);  // the part keeps its names
  EXPECT_EQ(uue->flags & kOutcomeBits, 0x5u);
  const Part* one = Find(parts, "one.txt");
  const Part* two = Find(parts, "two.txt");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->parent, "files.uue");
  EXPECT_EQ(harness::ReadTextFile(one->path), "alpha\n");
  EXPECT_EQ(harness::ReadTextFile(two->path), "beta\n");
  EXPECT_EQ(one->path, Dir() + "/work/files.uue.dir/one.txt");

  for (const char* leaf : {"report.docx", "old.rar"}) {
    const Part* part = Find(parts, leaf);
    ASSERT_NE(part, nullptr) << leaf;
    EXPECT_EQ(part->flags & kOutcomeBits, 0x40000u) << leaf;  // a "Rar!" file the RAR engine refuses: a leaf
  }
  EXPECT_EQ(parts.size(), 11u);  // multipart, text, outer, a.txt, inner, b.txt, uue, one, two, docx, rar
}

// A uuencoded file of `members` members of three bytes each, "m00000.txt" on.
void WriteUUFile(const std::string& path, int members) {
  std::string text;
  char name[32];
  for (int i = 0; i < members; ++i) {
    std::snprintf(name, sizeof name, "m%05d.txt", i);
    text += std::string("begin 644 ") + name + "\n#86)C\n`\nend\n";
  }
  harness::WriteTextFile(path, text);
}

// Members of uuencoded files count against the message's budget as an archive's do, and no more than 10,000 are
// taken from one file: a file with members left over is marked kept whole (the first such part logged), as an
// archive over its limits is, with the members taken still examined.
TEST_F(DecomposeTest, UuencodedMembersStopAtTheBudgetAndTheCapAndTheRestIsMarked) {
  struct Expected {
    std::string part;
    int children;
    bool whole;
  };
  struct Case {
    const char* name;
    uint32_t budget;
    std::vector<std::pair<std::string, int>> files;  // name, members
    std::vector<Expected> parts;
  };
  const Case cases[] = {
      {"within the budget", 10, {{"a.uue", 4}, {"b.uue", 2}}, {{"a.uue", 4, false}, {"b.uue", 2, false}}},
      {"over the budget", 3, {{"a.uue", 5}, {"b.uue", 1}}, {{"a.uue", 3, true}, {"b.uue", 0, true}}},
      {"over the cap", 20000, {{"big.uue", 10001}}, {{"big.uue", 10000, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.records.clear();
    MustSh(Dir(), "rm -rf work/* *.uue");
    std::string names;
    for (const auto& [name, members] : c.files) {
      WriteUUFile(Dir() + "/" + name, members);
      names += name + " ";
    }
    const auto parts = Demime(names, std::make_shared<mimeletter::DecompBudget>(512000000, c.budget, 600000));
    bool anyWhole = false;
    for (const Expected& e : c.parts) {
      const Part* part = Find(parts, e.part);
      ASSERT_NE(part, nullptr) << e.part;
      anyWhole = anyWhole || e.whole;
      EXPECT_EQ((part->flags & 0x1000) != 0, e.whole) << e.part;
      IAttachment* attachment = nullptr;
      for (IAttachment* p = m_message->GetAttachmentHead(); p != nullptr; p = p->GetNextAttachment()) {
        if (amwin::ToUtf8(p->GetDeclaredName().GetStdString()) == e.part) attachment = p;
      }
      ASSERT_NE(attachment, nullptr) << e.part;
      int keptWhole = 0;
      ReadDataStoreInt(attachment->GetDataStore(), L"KeptWhole", keptWhole, 0);
      EXPECT_EQ(keptWhole, e.whole ? 1 : 0) << e.part;
      EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [&](const Part& p) { return p.parent == e.part; }),
                e.children)
          << e.part;
    }
    // The members taken are examined; the first kept-whole part is logged, once for the message.
    const Part* first = Find(parts, "m00000.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(harness::ReadTextFile(first->path), "abc");
    EXPECT_EQ(first->flags & 0x40000, 0x40000u);
    EXPECT_EQ(std::count_if(m_log.records.begin(), m_log.records.end(),
                            [](const Logged& r) { return r.id == mimeletter::MSG_ERROR_TEXT; }),
              anyWhole ? 1 : 0);
  }
}

TEST_F(DecomposeTest, ADamagedArchiveKeepsWhatCameBeforeTheDamage) {
  // The second member of the tar breaks off: the first is still a child, the part is marked failed (0x4000).
  MustSh(Dir(), "head -c 200000 /dev/urandom > big.bin && tar cf cut.tar src/a.txt big.bin && "
                "truncate -s 100000 cut.tar");
  const auto parts = Demime("cut.tar");
  const Part* cut = Find(parts, "cut.tar");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->flags & kOutcomeBits, 0x4005u);
  const Part* a = Find(parts, "a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parent, "cut.tar");
  EXPECT_EQ(Find(parts, "big.bin"), nullptr);  // the unfinished member was deleted
}

TEST_F(DecomposeTest, FoldersOutsideTheWorkFolderAreNotWalked) {
  harness::TempFolder elsewhere("mimeletter-decompose-");
  MustSh(elsewhere.Path(), "printf 'x' > one.txt");
  CAttachment part(W(Dir() + "/src/a.txt"), "", "text/plain", 0, nullptr, 0, 1);
  int depth = 0;
  EXPECT_EQ(part.ProcessDir(W(elsewhere.Path()).GetString(), depth, 1, 0), 0);
  EXPECT_EQ(part.GetChildPtr(), nullptr);
  EXPECT_EQ(part.ProcessDir(W(Dir() + "/src").GetString(), depth, 1, 0), 1);
  ASSERT_NE(part.GetChildPtr(), nullptr);
  EXPECT_EQ(part.GetChildPtr()->GetDeclaredName(), CStringW(L"a.txt"));
  EXPECT_EQ(part.GetChildPtr()->GetType() & 0x400006u, 0x400006u);
}

// Engines set from outside are the ones used, and stay their owner's: two messages in turn share them, and the
// test owns and frees them.
TEST_F(DecomposeTest, EnginesSharedBetweenMessagesAreUsedAndLeftToTheirOwner) {
  MustSh(Dir(), "zip -q -r a.zip src");
  harness::WriteTextFile(Dir() + "/mail.rar", rarfixture::Rar4({{"r1.txt", "first\n"}}));
  Fixture(Dir(), "mail", "message.eml", "a.zip mail.rar");
  CDecomp general;
  CDecompRAR rar;
  // An extractor that cannot start: the RAR part shows that this engine, not a new one, was asked.
  rar.SetExtractor(W(Dir() + "/no-such-extractor"), 5);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CMimeLetter2 message(W(Dir() + "/message.eml"), W(Dir() + "/work"), nullptr, 0, 0);
    ASSERT_NE(message.GetDecompCP5(), nullptr);
    EXPECT_TRUE(message.OwnsDecompCP5());
    message.SetDecompCP5(&general);
    message.SetDecompRAR(&rar);
    EXPECT_EQ(message.GetDecompCP5(), &general);
    EXPECT_FALSE(message.OwnsDecompCP5());
    EXPECT_FALSE(message.OwnsDecompRAR());
    std::map<std::string, IAttachment*> parts;
    IAttachment* head = message.GetAttachmentHead();
    for (IAttachment* p = head != nullptr ? head->GetNextAttachment() : nullptr; p != nullptr;
         p = p->GetNextAttachment()) {
      parts[amwin::ToUtf8(p->GetDeclaredName().GetStdString())] = p;
    }
    ASSERT_TRUE(parts.count("a.zip") && parts.count("mail.rar") && parts.count("a.txt"));
    EXPECT_EQ(parts["a.txt"]->FindImmediateParent(), parts["a.zip"]);
    EXPECT_EQ(parts["mail.rar"]->GetType() & kOutcomeBits, 0x200000u | 0x4005u);
    EXPECT_EQ(parts.count("r1.txt"), 0u);
  }
  // Null: the message makes (and owns) its own again.
  CMimeLetter2 message(W(Dir() + "/message.eml"), W(Dir() + "/work"), nullptr, 0, 0);
  message.SetDecompCP5(&general);
  message.SetDecompCP5(nullptr);
  ASSERT_NE(message.GetDecompCP5(), nullptr);
  EXPECT_NE(message.GetDecompCP5(), &general);
  EXPECT_TRUE(message.OwnsDecompCP5());
  EXPECT_NE(message.GetDecompRAR(), nullptr);
  EXPECT_TRUE(message.OwnsDecompRAR());
}

// The RAR engine a message hands out is the one it uses: another message can be given it and use it unowned.
TEST_F(DecomposeTest, RarEngineHandedFromOneMessageToAnother) {
  Fixture(Dir(), "mail", "message.eml", "src/a.txt");
  CMimeLetter2 first(W(Dir() + "/message.eml"), W(Dir() + "/work"), nullptr, 0, 0);
  CMimeLetter2 second(W(Dir() + "/message.eml"), W(Dir() + "/work"), nullptr, 0, 0);
  CDecompRAR* engine = first.GetDecompRAR();
  ASSERT_NE(engine, nullptr);
  second.SetDecompRAR(first.GetDecompRAR());
  EXPECT_EQ(second.GetDecompRAR(), engine);
  EXPECT_FALSE(second.OwnsDecompRAR());
  EXPECT_TRUE(first.OwnsDecompRAR());
}

// With decompression switched off in the installation's settings a message has no RAR engine to hand out. The
// settings are read once a process, so the check runs in a fresh one.
TEST_F(DecomposeTest, NoRarEngineWithDecompressionSwitchedOff) {
  MustSh(Dir(), "mkdir -p root/registry && printf 'Windows Registry Editor Version 5.00\\n\\n"
                "[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Ambrel plc\\\\Tessaly Email Filter\\\\Server]\\n"
                "\"DecompressionEnabled\"=dword:00000000\\n' > root/registry/registry.reg");
  Fixture(Dir(), "mail", "message.eml", "src/a.txt");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("AM_ROOT", (Dir() + "/root").c_str(), 1);
        CMimeLetter2 message(W(Dir() + "/message.eml"), W(Dir() + "/work"), nullptr, 0, 0);
        std::_Exit(message.GetDecompRAR() == nullptr && message.GetDecompCP5() != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// An engine set from outside works within the message's budget while the message uses it, holds nothing of the
// message afterwards, and may be freed by its owner before the message goes.
TEST_F(DecomposeTest, AnEngineSetFromOutsideIsLentTheBudgetAndMayGoFirst) {
  Fixture(Dir(), "entries", "a.zip", "6");
  Fixture(Dir(), "entries", "b.zip", "6");
  Fixture(Dir(), "mail", "message.eml", "a.zip b.zip");
  auto general = std::make_unique<CDecomp>();
  auto rar = std::make_unique<CDecompRAR>();
  auto message = std::make_unique<CMimeLetter2>(W(Dir() + "/message.eml"), W(Dir() + "/work"), nullptr, 0, 0);
  message->SetDecompBudget(std::make_shared<mimeletter::DecompBudget>(512000000, 10, 30000));
  message->SetDecompCP5(general.get());
  message->SetDecompRAR(rar.get());
  std::map<std::string, DWORD> flags;
  IAttachment* head = message->GetAttachmentHead();
  for (IAttachment* p = head != nullptr ? head->GetNextAttachment() : nullptr; p != nullptr;
       p = p->GetNextAttachment()) {
    flags[amwin::ToUtf8(p->GetDeclaredName().GetStdString())] = p->GetType();
  }
  ASSERT_TRUE(flags.count("a.zip") && flags.count("b.zip"));
  EXPECT_EQ(flags["a.zip"] & 0x1000u, 0u);
  EXPECT_EQ(flags["b.zip"] & 0x1005u, 0x1005u);  // past the message's 10 members
  // Used on its own now, the engine has no budget of the message's left.
  CAttachment part(W(Dir() + "/b.zip"), "", "application/zip", 1, nullptr, 0, 1);
  CStringW folder;
  EXPECT_EQ(general->DecompressFile(part, folder, L"", W(Dir()).GetString()), 0);
  EXPECT_EQ(FolderFiles(amwin::ToUtf8(folder.GetStdString())).size(), 6u);
  // The owner frees its engines first; the message, destroyed afterwards, does not reach into them.
  general.reset();
  rar.reset();
  message.reset();
}

// Holds every descriptor the process may still open but `spare` (under a soft limit lowered for the holder's
// life, both restored when it goes).
class DescriptorHold {
 public:
  explicit DescriptorHold(int spare) {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 1024);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_held.push_back(fd);
    for (int i = 0; i < spare && !m_held.empty(); ++i) {
      ::close(m_held.back());
      m_held.pop_back();
    }
  }
  DescriptorHold(const DescriptorHold&) = delete;
  DescriptorHold& operator=(const DescriptorHold&) = delete;
  ~DescriptorHold() {
    for (const int fd : m_held) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &m_saved);
  }

 private:
  rlimit m_saved{};
  std::vector<int> m_held;
};

// An archive the general engine cannot open, or unpack into files, for want of descriptors is not called "no
// archive" or "not unpacked": the engine says it ran short (and of what), which the part tree makes the message's
// failure. With any number of descriptors to spare the answer is the archive's type or the shortage.
TEST_F(DecomposeTest, AnArchiveNotOpenedForWantOfDescriptorsIsAShortageNotANo) {
  Fixture(Dir(), "entries", "a.zip", "3");
  CDecomp engine;
  CAttachment part(W(Dir() + "/a.zip"), "", "application/zip", 1, nullptr, 0, 1);
  CStringW folder;
  // Once with descriptors to spare, and once failing (over a budget of one member): the same calls below then
  // meet nothing new (the sanitizers' first look at a type needs descriptors of its own).
  ASSERT_TRUE(engine.CanProcessFile(part.GetFullPath().GetString()));
  ASSERT_EQ(engine.DecompressFile(part, folder, L"", W(Dir()).GetString()), 0);
  mimeletter::DecompBudget one(512000000, 1, 30000);
  engine.SetBudget(&one);
  ASSERT_EQ(engine.DecompressFile(part, folder, L"", W(Dir()).GetString()), 1000);
  engine.SetBudget(nullptr);
  int shortages = 0;
  for (int spare = 0; spare <= 6; ++spare) {
    bool takes = false;
    int result = 0;
    int takeError = 0;
    int unpackError = 0;
    {
      const DescriptorHold hold(spare);
      takes = engine.CanProcessFile(part.GetFullPath().GetString());
      takeError = engine.ResourceError();
      result = engine.DecompressFile(part, folder, L"", W(Dir()).GetString());
      unpackError = engine.ResourceError();
    }
    EXPECT_TRUE(takes || takeError == EMFILE) << spare;
    EXPECT_TRUE(result == 0 || (result == mimeletter::kArchiveNoResources && unpackError == EMFILE))
        << spare << ": " << result;
    shortages += result == mimeletter::kArchiveNoResources;
  }
  EXPECT_GT(shortages, 0);
}

// Extraction folders are walked when they lie in the message's own work folder, whatever that folder is called,
// and only then.
TEST_F(DecomposeTest, ArchivesAreWalkedInAWorkFolderOfAnyName) {
  harness::TempFolder queue("mimeletter-decompose-q-");
  MustSh(queue.Path(), "mkdir -p spool/tmp other && printf 'x' > other/one.txt");
  MustSh(Dir(), "zip -q -r a.zip src");
  Fixture(Dir(), "mail", "message.eml", "a.zip");
  CMimeLetter2 message(W(Dir() + "/message.eml"), W(queue.Path() + "/spool/tmp"), nullptr, 0, 0);
  std::vector<std::string> names;
  IAttachment* head = message.GetAttachmentHead();
  ASSERT_NE(head, nullptr);
  IAttachment* zip = nullptr;
  for (IAttachment* p = head->GetNextAttachment(); p != nullptr; p = p->GetNextAttachment()) {
    names.push_back(amwin::ToUtf8(p->GetDeclaredName().GetStdString()));
    if (names.back() == "a.zip") zip = p;
  }
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->GetType() & kOutcomeBits, 0x5u);
  EXPECT_NE(std::find(names.begin(), names.end(), "a.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "b.txt"), names.end());
  // A folder outside it is refused, even one whose path says "work".
  int depth = 0;
  EXPECT_EQ(zip->ProcessDir(W(Dir() + "/src").GetString(), depth, 1, 0), 0);
  EXPECT_EQ(zip->ProcessDir(W(queue.Path() + "/other").GetString(), depth, 1, 0), 0);
  EXPECT_EQ(zip->ProcessDir(W(queue.Path() + "/spool/tmp/../../other").GetString(), depth, 1, 0), 0);
}

// An archive a plug-in hands the message as a file is decomposed as a received one is.
TEST_F(DecomposeTest, ArchivesFromExistingFilesAreDecomposed) {
  MustSh(Dir(), "zip -q -r a.zip src");
  Demime("src/a.txt");
  auto* part = new CAttachment(W(Dir() + "/a.zip"), "base64", "application/zip", 0, m_message.get(), 0, 0);
  *m_message += *part;
  EXPECT_EQ(part->GetType() & kOutcomeBits, 0x5u);
  std::vector<std::string> names;
  for (IAttachment* child = part->GetChildPtr(); child != nullptr; child = child->GetNextStructuredAtt()) {
    names.push_back(amwin::ToUtf8(child->GetDeclaredName().GetStdString()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(DecomposeTest, RarPartsGoToTheRarEngineFirst) {
  harness::WriteTextFile(Dir() + "/mail.rar",
                         rarfixture::Rar4({{"folder/r1.txt", "first\n"}, {"r2.txt", "second\n"}}));
  const auto parts = Demime("mail.rar");
  const Part* rar = Find(parts, "mail.rar");
  ASSERT_NE(rar, nullptr);
  EXPECT_EQ(rar->flags & kOutcomeBits, 0x200000u | 0x5u);
  const Part* r1 = Find(parts, "r1.txt");
  const Part* r2 = Find(parts, "r2.txt");
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r1->parent, "mail.rar");
  EXPECT_EQ(harness::ReadTextFile(r1->path), "first\n");
  EXPECT_EQ(harness::ReadTextFile(r2->path), "second\n");
}

TEST_F(DecomposeTest, ZipInZipStopsAtTheMaximumDepthNamingTheInnermostFile) {
  Fixture(Dir(), "nested", "deep.zip", "12");
  const auto parts = Demime("deep.zip");
  const Part* deepest = &parts.front();
  for (const Part& p : parts) {
    if (p.depth > deepest->depth) deepest = &p;
  }
  // Parts of depth 9 are still unpacked (9 + 1 is the limit of 10), but their members are not walked.
  EXPECT_EQ(deepest->depth, 9);
  EXPECT_EQ(deepest->flags & kOutcomeBits, 0x400006u | 0x5u | 0x1000u);
  ASSERT_EQ(
      m_log.records.size() - std::count_if(m_log.records.begin(), m_log.records.end(),
                                           [](const Logged& r) { return r.id != mimeletter::MSG_MAX_DEPTH_REACHED; }),
      1u);
  for (const Logged& r : m_log.records) {
    if (r.id == mimeletter::MSG_MAX_DEPTH_REACHED) {
      EXPECT_EQ(amwin::ToUtf8(r.path), deepest->path);
    }
  }
}

TEST_F(DecomposeTest, DecompressionSwitchedOffSetsNoBit) {
  MustSh(Dir(), "zip -q -r a.zip src && mkdir -p root/registry && printf 'Windows Registry Editor Version 5.00\\n\\n"
                "[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Ambrel plc\\\\Tessaly Email Filter\\\\Server]\\n"
                "\"DecompressionEnabled\"=dword:00000000\\n' > root/registry/registry.reg");
  Fixture(Dir(), "mail", "message.eml", "a.zip");
  const char* build = std::getenv("MIME_DUMP");
  ASSERT_NE(build, nullptr);
  std::string output;
  ASSERT_EQ(archivetest::Sh(Dir(), "AM_ROOT=root '" + std::string(build) + "' message.eml work > dump.txt", &output), 0)
      << output;
  const std::string dump = harness::ReadTextFile(Dir() + "/dump.txt");
  // The bits decomposition sets that nothing else does (0x4 and 0x2 also mark the header pseudo-part).
  constexpr unsigned long kDecompositionBits = 0x1 | 0x800 | 0x1000 | 0x4000 | 0x40000 | 0x200000 | 0x400000;
  size_t lines = 0;
  for (size_t at = dump.find("\"flags\": "); at != std::string::npos; at = dump.find("\"flags\": ", at + 1)) {
    ++lines;
    EXPECT_EQ(std::stoul(dump.substr(at + 9)) & kDecompositionBits, 0u) << dump;
  }
  EXPECT_EQ(lines, 4u) << dump;  // header, multipart, text, the archive as a leaf
}

TEST_F(DecomposeTest, CompressFilesWritesAZipAtAFreeName) {
  MustSh(Dir(), ": > Pack.ZIP");
  CStringList files;
  files.AddTail(W(Dir() + "/src/a.txt"));
  files.AddTail(W(Dir() + "/src/sub/b.txt"));
  CDecomp engine;
  CStringW name;
  EXPECT_EQ(engine.CompressFiles(W(Dir() + "/pack.zip"), files, name), 2);
  EXPECT_EQ(name, CStringW(L"pack_1.zip"));  // pack.zip is taken without regard to case
  std::string list;
  MustSh(Dir(), "bsdtar -tf pack_1.zip > list.txt && bsdtar -xOf pack_1.zip b.txt > b.out");
  EXPECT_EQ(harness::ReadTextFile(Dir() + "/list.txt"), "a.txt\nb.txt\n");
  EXPECT_EQ(harness::ReadTextFile(Dir() + "/b.out"), "beta\n");
  files.AddTail(W(Dir() + "/src/missing.txt"));
  EXPECT_EQ(engine.CompressFiles(W(Dir() + "/broken.zip"), files, name), -1);
  EXPECT_NE(::access((Dir() + "/broken.zip").c_str(), F_OK), 0);
}

}  // namespace
