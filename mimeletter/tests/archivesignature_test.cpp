// The look at a part file's first and last bytes that spares the archive engines: over every archive and
// compressed format the tools here write (bsdtar's formats and filters, zip, 7z, gcab, RAR and LHA made by the
// fixtures, ZIPs behind a script or with a long comment), it never rules out a file the engines take, and it
// rules out text, HTML, PDF, images, empty and tiny files. Demiming still opens every archive a message
// carries and marks its other parts as no archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mimeletter/ArchiveReader.h"
#include "mimeletter/ArchiveSignature.h"
#include "mimeletter/CDecomp.h"
#include "mimeletter/CDecompRAR.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/tests/ArchiveFixtures.h"
#include "mimeletter/tests/RarFixture.h"
#include "platform/win/Utf8.h"

using archivetest::Fixture;
using archivetest::MustSh;
using mimeletter::ArchiveSignature;

namespace {

constexpr DWORD kContainer = 0x5;
constexpr DWORD kNoArchive = 0x40000;

// What the look says of the file's bytes, sliced as the part code slices them.
bool RuledOut(const std::string& bytes) {
  const std::string_view all(bytes);
  const size_t head = std::min(bytes.size(), ArchiveSignature::kHeadBytes);
  const size_t tail = std::min(bytes.size(), ArchiveSignature::kTailBytes);
  return ArchiveSignature::RulesOut(all.substr(0, head), all.substr(bytes.size() - tail), bytes.size());
}

class ArchiveSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    MustSh(Dir(), "mkdir -p work src && printf 'alpha\\n' > src/a.txt && printf 'beta\\n' > src/b.txt");
  }
  const std::string& Dir() const { return m_tmp.Path(); }
  std::string Path(const std::string& name) const { return Dir() + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    harness::WriteTextFile(Path(name), bytes);
  }
  // Whether either engine of a message takes the file (the general one as CheckAndDecompress asks it), and
  // whether libarchive's reader of the general formats recognises it at all.
  bool EnginesTake(const std::string& name) {
    const std::wstring path = amwin::FromUtf8(Path(name));
    return m_rar.CanProcessFile(path.c_str()) || CDecomp::ArchiveTypeOf(path.c_str()) != CDecomp::kNoArchive;
  }
  static bool ReaderRecognises(const std::wstring& path) {
    mimeletter::ArchiveReader reader;
    return reader.Open(path, mimeletter::ArchiveFormats::General, std::wstring()) || reader.SawEncryption();
  }

  harness::TempFolder m_tmp{"mimeletter-archivesignature-"};
  CDecompRAR m_rar;
};

enum class Expect { Taken, NotTaken, RuledOut };

TEST_F(ArchiveSignatureTest, NeverRulesOutWhatTheEnginesTake) {
  // Archives of every format and filter bsdtar writes (lzop, grzip and lrzip need programs not installed).
  MustSh(Dir(),
         "for f in ustar pax gnutar v7 cpio newc odc bin ar argnu iso9660 7zip zip xar warc mtree shar raw; do "
         "bsdtar --format $f -cf fmt.$f src/a.txt; done && "
         "for f in z j J lzma lzip zstd lz4 Z uuencode b64encode; do "
         "case $f in ?) o=-$f;; *) o=--$f;; esac; bsdtar $o -cf flt.$f.tar src; done && "
         "gzip -c src/a.txt > a.gz && bzip2 -c src/a.txt > a.bz2 && xz -c src/a.txt > a.xz && "
         "xz --format=lzma -c src/a.txt > a.lzma && zip -q a.zip src/a.txt src/b.txt && "
         "7z a -bd -bso0 a.7z src && gcab -c a.cab src/a.txt && "
         "{ printf '#!/bin/sh\\nexit 0\\n'; cat a.zip; } > sfx.zip && zip -q -A sfx.zip && "
         "{ cat sfx.zip; head -c 81920 /dev/zero; } > trailing.zip && "
         "{ printf 'MZ'; head -c 4000 /dev/zero; cat a.7z; } > mz.exe && "
         "/usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('empty.zip', 'w').close()\"");
  Fixture(Dir(), "lha", "a.lzh");
  Fixture(Dir(), "zip-comment", "comment16k.zip", "16000");
  Fixture(Dir(), "zip-comment", "comment64k.zip", "65535");
  Fixture(Dir(), "ooxml", "report.docx");
  Write("a4.rar", rarfixture::Rar(4, {{"a.txt", "alpha\n"}}));
  Write("a5.rar", rarfixture::Rar(5, {{"a.txt", "alpha\n"}}));
  // What mail mostly carries.
  std::string longText;
  while (longText.size() < 100 * 1024) longText += "quarter schedule team report 1234 5670\r\n";
  Write("text.txt", "Dear team,\r\nthe report is attached.\r\n");
  Write("long.txt", longText);
  Write("block.txt", longText.substr(0, 600));
  Write("page.html", "<!DOCTYPE html>\r\n<html><body><p>PK and 7z and MSCF in the text</p></body></html>\r\n");
  Write("doc.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  Write("image.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + std::string(600, '\x11'));
  Write("image.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(600, '\x22'));
  // Random bytes as an attachment carries them; the tar checksum field's first byte has its high bit set.
  std::string random(200 * 1024, '\0');
  uint32_t state = 12345;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  random[0] = static_cast<char>(0xE9);
  random[148] = static_cast<char>(0xA7);
  Write("random.bin", random);
  Write("empty.bin", "");
  Write("one.bin", "P");
  Write("two.bin", "PK");
  Write("zeros.bin", std::string(512, '\0'));

  const struct {
    const char* file;
    Expect expect;
  } cases[] = {
      {"fmt.ustar", Expect::Taken},       {"fmt.pax", Expect::Taken},         {"fmt.gnutar", Expect::Taken},
      {"fmt.v7", Expect::Taken},          {"fmt.7zip", Expect::Taken},        {"fmt.zip", Expect::Taken},
      {"flt.z.tar", Expect::Taken},       {"flt.j.tar", Expect::Taken},       {"flt.J.tar", Expect::Taken},
      {"a.gz", Expect::Taken},            {"a.bz2", Expect::Taken},           {"a.xz", Expect::Taken},
      {"a.zip", Expect::Taken},           {"a.7z", Expect::Taken},            {"a.cab", Expect::Taken},
      {"a.lzh", Expect::Taken},           {"a4.rar", Expect::Taken},          {"a5.rar", Expect::Taken},
      {"sfx.zip", Expect::Taken},         {"comment16k.zip", Expect::Taken},  {"zeros.bin", Expect::Taken},
      // An empty ZIP (its end record alone); an ISO image, whose first block of zeros reads as an empty tar.
      {"empty.zip", Expect::Taken},       {"fmt.iso9660", Expect::Taken},
      // Formats and filters the engines do not read, and what libarchive gives up on.
      {"fmt.cpio", Expect::NotTaken},     {"fmt.newc", Expect::NotTaken},     {"fmt.odc", Expect::NotTaken},
      {"fmt.bin", Expect::NotTaken},      {"fmt.ar", Expect::NotTaken},       {"fmt.argnu", Expect::NotTaken},
      {"fmt.xar", Expect::NotTaken},      {"fmt.warc", Expect::NotTaken},
      {"fmt.mtree", Expect::NotTaken},    {"fmt.shar", Expect::NotTaken},     {"fmt.raw", Expect::NotTaken},
      {"flt.lzma.tar", Expect::NotTaken}, {"flt.lzip.tar", Expect::NotTaken}, {"flt.zstd.tar", Expect::NotTaken},
      {"flt.lz4.tar", Expect::NotTaken},  {"flt.Z.tar", Expect::NotTaken},    {"flt.uuencode.tar", Expect::NotTaken},
      {"flt.b64encode.tar", Expect::NotTaken}, {"a.lzma", Expect::NotTaken},  {"trailing.zip", Expect::NotTaken},
      {"comment64k.zip", Expect::NotTaken},    {"mz.exe", Expect::NotTaken},
      {"report.docx", Expect::NotTaken},  {"two.bin", Expect::NotTaken},
      // Parts the engines are spared.
      {"text.txt", Expect::RuledOut},     {"long.txt", Expect::RuledOut},     {"block.txt", Expect::RuledOut},
      {"page.html", Expect::RuledOut},    {"doc.pdf", Expect::RuledOut},      {"image.png", Expect::RuledOut},
      {"image.jpg", Expect::RuledOut},    {"empty.bin", Expect::RuledOut},    {"one.bin", Expect::RuledOut},
      {"random.bin", Expect::RuledOut},
  };
  for (const auto& c : cases) {
    const std::string bytes = harness::ReadTextFile(Path(c.file));
    const bool taken = EnginesTake(c.file);
    const bool ruledOut = RuledOut(bytes);
    EXPECT_EQ(taken, c.expect == Expect::Taken) << c.file;
    if (c.expect != Expect::NotTaken) {
      EXPECT_EQ(ruledOut, c.expect == Expect::RuledOut) << c.file;
    }
    // The one property that matters: what is ruled out is neither taken nor even recognised by libarchive.
    if (ruledOut) {
      EXPECT_FALSE(taken) << c.file;
      EXPECT_FALSE(ReaderRecognises(amwin::FromUtf8(Path(c.file)))) << c.file;
    }
  }
}

TEST_F(ArchiveSignatureTest, ShortViewsAreNeverSure) {
  const std::string text(1000, 't');
  EXPECT_TRUE(RuledOut(text));
  EXPECT_FALSE(ArchiveSignature::RulesOut(std::string_view(text).substr(0, 100), text, text.size()));
  EXPECT_FALSE(ArchiveSignature::RulesOut(std::string_view(text).substr(0, 512), std::string_view(text).substr(0, 10),
                                          text.size()));
  EXPECT_FALSE(ArchiveSignature::RulesOut("", "", 1));
}

// A 512-byte block of text-like bytes whose checksum field is `field` (eight bytes).
std::string TarBlock(const std::string& field) {
  std::string block(512, 'q');
  block.replace(148, 8, field);
  return block;
}

int64_t TarSum(const std::string& block, bool asSigned) {
  int64_t sum = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    const bool inField = i >= 148 && i < 156;
    sum += inField ? ' ' : asSigned ? static_cast<signed char>(block[i]) : static_cast<unsigned char>(block[i]);
  }
  return sum;
}

std::string Octal(int64_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06llo", static_cast<long long>(value));
  return std::string(text) + std::string("\0 ", 2);
}

std::string Base256(int64_t value) {
  std::string field(8, '\0');
  for (int i = 7; i >= 1; --i, value >>= 8) field[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
  field[0] = static_cast<char>(0x80);
  return field;
}

TEST_F(ArchiveSignatureTest, TarHeadersAreToldByTheirChecksum) {
  const int64_t sum = TarSum(TarBlock(std::string(8, ' ')), false);
  std::string withHigh = TarBlock(std::string(8, ' '));
  withHigh[0] = static_cast<char>(0xC8);  // a signed sum of its own
  const int64_t signedSum = TarSum(withHigh, true);
  const struct {
    std::string block;
    bool maybe;
  } cases[] = {
      {TarBlock(Octal(sum)), true},
      {TarBlock("  " + Octal(sum).substr(0, 6)), true},  // digits after blanks
      {TarBlock(Octal(sum + 1)), false},
      {TarBlock(Base256(sum)), true},
      {TarBlock(Base256(sum + 1)), false},
      {TarBlock(std::string("\xFF\x13\x77\x00\x91\xAB\xCD\xEF", 8)), false},  // high bit, any other number
      {TarBlock("qqqqqqqq"), false},
      {std::string(512, '\0'), true},  // an empty archive's end block
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!RuledOut(c.block), c.maybe) << testing::PrintToString(c.block.substr(148, 8));
  }
  withHigh.replace(148, 8, Octal(signedSum));
  EXPECT_FALSE(RuledOut(withHigh));  // an old writer's signed sum
}

TEST_F(ArchiveSignatureTest, DemimingStillOpensEveryArchiveAndMarksTheRest) {
  MustSh(Dir(), "zip -q a.zip src/a.txt src/b.txt && tar cf a.tar src && "
                "{ printf '#!/bin/sh\\nexit 0\\n'; cat a.zip; } > sfx.zip && zip -q -A sfx.zip && "
                "printf '%%PDF-1.4\\n%%%%EOF\\n' > doc.pdf && printf 'plain words\\n' > note.txt");
  Fixture(Dir(), "lha", "a.lzh");
  Fixture(Dir(), "mail", "message.eml", "a.zip a.tar sfx.zip a.lzh doc.pdf note.txt");
  const CStringW work(amwin::FromUtf8(Dir() + "/work").c_str());
  CMimeLetter2 message(CStringW(amwin::FromUtf8(Path("message.eml")).c_str()), work, nullptr, 0, 0);
  std::map<std::string, DWORD> types;
  std::map<std::string, int> members;
  IAttachment* head = message.GetAttachmentHead();
  ASSERT_NE(head, nullptr);
  for (IAttachment* p = head->GetNextAttachment(); p != nullptr; p = p->GetNextAttachment()) {
    const std::string name = amwin::ToUtf8(p->GetDeclaredName().GetStdString());
    types[name] = p->GetType();
    IAttachment* parent = p->FindImmediateParent();
    if (parent != nullptr) ++members[amwin::ToUtf8(parent->GetDeclaredName().GetStdString())];
  }
  for (const char* archive : {"a.zip", "a.tar", "sfx.zip", "a.lzh"}) {
    ASSERT_TRUE(types.count(archive) != 0) << archive;
    EXPECT_EQ(types[archive] & kContainer, kContainer) << archive;
    EXPECT_EQ(types[archive] & kNoArchive, 0u) << archive;
    EXPECT_GE(members[archive], 1) << archive;
  }
  for (const char* other : {"doc.pdf", "note.txt"}) {
    ASSERT_TRUE(types.count(other) != 0) << other;
    EXPECT_EQ(types[other] & kNoArchive, kNoArchive) << other;
    EXPECT_EQ(members[other], 0) << other;
  }
}

}  // namespace
