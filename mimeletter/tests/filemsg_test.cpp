// The message and part file's mirror: a mirrored handle answers every read, length and move as an unmirrored
// handle on the same bytes does, writes reach the file, and the mirror goes when its content could differ from
// the file's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mimeletter/CFileMsg.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

class FileMsgTest : public ::testing::Test {
 public:
  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }

 protected:
  // A new empty file taken over as a reserving create hands it over.
  void Make(CFileMsg& file, const std::string& name) {
    const int fd = ::open(PathOf(name).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    file.Adopt(fd, CStringW(amwin::FromUtf8(PathOf(name)).c_str()));
  }

  harness::TempFolder m_folder{"mimeletter-filemsg-"};
};

// What one step saw: a read's bytes, a position or a length.
using Step = std::function<std::string(CFileMsg&)>;

std::string Read(CFileMsg& f, UINT count) {
  std::string out(count, '\0');
  out.resize(f.Read(out.data(), count));
  return out;
}

std::string Number(ULONGLONG n) { return std::to_string(n); }

TEST_F(FileMsgTest, MirroredHandleAnswersAsTheFileDoes) {
  const std::string body = "0123456789abcdefghij\r\n--B\r\ntail";
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"reads to the end and past it",
       {[](CFileMsg& f) { return Read(f, 7); }, [](CFileMsg& f) { return Read(f, 100); },
        [](CFileMsg& f) { return Read(f, 5); }, [](CFileMsg& f) { return Number(f.GetPosition()); }}},
      {"moves from the start, the current place and the end",
       {[](CFileMsg& f) { return Number(f.Seek(10, CFile::begin)); }, [](CFileMsg& f) { return Read(f, 4); },
        [](CFileMsg& f) { return Number(f.Seek(-6, CFile::current)); }, [](CFileMsg& f) { return Read(f, 3); },
        [](CFileMsg& f) { return Number(f.Seek(-4, CFile::end)); }, [](CFileMsg& f) { return Read(f, 9); },
        [](CFileMsg& f) { return Number(f.SeekToEnd()); }, [](CFileMsg& f) { return Number(f.GetLength()); }}},
      {"a look-ahead read and reads at an offset",
       {[](CFileMsg& f) {
          CBufferEx<char> buf;
          const int ahead = f.ReadAhead(buf, 12, 8);
          return std::to_string(ahead) + ":" + std::string(buf.GetData(), buf.GetLength());
        },
        [](CFileMsg& f) { return Number(f.GetPosition()); },
        [](CFileMsg& f) {
          CBufferEx<char> buf("x");
          const int got = f.ReadAt(20, buf, 50);
          return std::to_string(got) + ":" + std::string(buf.GetData(), buf.GetLength());
        },
        [](CFileMsg& f) { return Read(f, 3); }}},
      {"appending, then reading back",
       {[](CFileMsg& f) { return Number(f.SeekToEnd()); },
        [](CFileMsg& f) {
          f.Write("+more", 5);
          return Number(f.GetLength());
        },
        [](CFileMsg& f) { return Number(f.Seek(-9, CFile::end)); }, [](CFileMsg& f) { return Read(f, 20); }}},
      {"a write inside the file, then reading across it",
       {[](CFileMsg& f) { return Number(f.Seek(4, CFile::begin)); },
        [](CFileMsg& f) {
          f.Write("XY", 2);
          return Number(f.GetPosition());
        },
        [](CFileMsg& f) { return Number(f.Seek(0, CFile::begin)); }, [](CFileMsg& f) { return Read(f, 10); },
        [](CFileMsg& f) { return Number(f.GetLength()); }}},
      {"cut shorter, then read",
       {[](CFileMsg& f) {
          f.SetLength(8);
          return Number(f.GetPosition());
        },
        [](CFileMsg& f) { return Number(f.GetLength()); }, [](CFileMsg& f) { return Number(f.Seek(2, CFile::begin)); },
        [](CFileMsg& f) { return Read(f, 50); }}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFileMsg plain;
    CFileMsg mirrored;
    CFileMsg held;  // mirrored, its writes held
    const std::string plainName = "plain" + std::to_string(n);
    const std::string mirroredName = "mirrored" + std::to_string(n);
    const std::string heldName = "held" + std::to_string(n++);
    Make(plain, plainName);
    Make(mirrored, mirroredName);
    Make(held, heldName);
    ASSERT_TRUE(mirrored.MirrorNewFile());
    ASSERT_TRUE(held.MirrorNewFile());
    ASSERT_TRUE(held.HoldWrites());
    for (CFileMsg* f : {&plain, &mirrored, &held}) {
      f->Write(body.data(), static_cast<UINT>(body.size()));
      f->SeekToBegin();
    }
    EXPECT_TRUE(mirrored.IsMirrored());
    // The first 10 bytes of a file read from its start.
    CFileMsg prefix;
    const std::string prefixName = "prefix" + std::to_string(n);
    Make(prefix, prefixName);
    prefix.Write(body.data(), static_cast<UINT>(body.size()));
    prefix.MirrorPrefix(body.data(), 10);
    prefix.SeekToBegin();
    EXPECT_TRUE(prefix.IsMirrored());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::string expected = c.steps[i](plain);
      EXPECT_EQ(c.steps[i](mirrored), expected) << "step " << i;
      EXPECT_EQ(c.steps[i](held), expected) << "held, step " << i;
      EXPECT_EQ(c.steps[i](prefix), expected) << "prefix, step " << i;
    }
    plain.Close();
    mirrored.Close();
    held.Close();
    prefix.Close();
    EXPECT_FALSE(mirrored.IsMirrored());
    EXPECT_EQ(harness::ReadTextFile(PathOf(mirroredName)), harness::ReadTextFile(PathOf(plainName)));
    EXPECT_EQ(harness::ReadTextFile(PathOf(heldName)), harness::ReadTextFile(PathOf(plainName)));
  }
}

// The mirror goes where the file may no longer be what it holds; a file written elsewhere is then read as it is.
TEST_F(FileMsgTest, MirrorGoesWhenItCouldBeWrong) {
  const struct {
    const char* name;
    std::function<void(CFileMsg&)> act;
  } cases[] = {
      {"a write inside the file",
       [](CFileMsg& f) {
         f.Seek(1, CFile::begin);
         f.Write("Z", 1);
       }},
      {"growing past the limit",
       [](CFileMsg& f) {
         const std::string big(CFileMsg::kMirrorLimit, 'b');
         f.SeekToEnd();
         f.Write(big.data(), static_cast<UINT>(big.size()));
       }},
      {"cutting", [](CFileMsg& f) { f.SetLength(2); }},
      {"dropping", [](CFileMsg& f) { f.DropMirror(); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "file" + std::to_string(n++);
    CFileMsg file;
    Make(file, name);
    ASSERT_TRUE(file.MirrorNewFile());
    file.Write("abcdef", 6);
    c.act(file);
    EXPECT_FALSE(file.IsMirrored());
    harness::WriteTextFile(PathOf(name), "written by another handle");
    EXPECT_EQ(file.GetLength(), 25u);
    file.SeekToBegin();
    EXPECT_EQ(Read(file, 100), "written by another handle");
  }
  // A file read whole takes its bytes as they were read; a closed handle mirrors nothing.
  CFileMsg reader;
  ASSERT_TRUE(reader.Open(CStringW(amwin::FromUtf8(PathOf("file0")).c_str()), CFile::modeRead));
  reader.MirrorWholeFile("written by another handle", 25);
  EXPECT_TRUE(reader.IsMirrored());
  reader.Seek(-6, CFile::end);
  EXPECT_EQ(Read(reader, 10), "handle");
  reader.Close();
  reader.MirrorWholeFile("x", 1);
  EXPECT_FALSE(reader.IsMirrored());
  EXPECT_FALSE(reader.MirrorNewFile());
  // A prefix mirror goes at the first write, even one at the end; the file's bytes are read after it.
  CFileMsg writer;
  Make(writer, "prefixed");
  writer.Write("abcdef", 6);
  writer.MirrorPrefix("abc", 3);
  ASSERT_TRUE(writer.IsMirrored());
  EXPECT_FALSE(writer.HoldWrites());
  writer.SeekToEnd();
  writer.Write("g", 1);
  EXPECT_FALSE(writer.IsMirrored());
  harness::WriteTextFile(PathOf("prefixed"), "written by another handle");
  writer.SeekToBegin();
  EXPECT_EQ(Read(writer, 100), "written by another handle");
}

// Held appends are not in the file until they are written in one go: when asked, or when the mirror, the
// handle or the object goes, or before the file is written or cut elsewhere than at its end.
TEST_F(FileMsgTest, HeldAppendsReachTheFileWhole) {
  const std::string big(CFileMsg::kMirrorLimit, 'b');
  const struct {
    const char* name;
    std::function<void(std::unique_ptr<CFileMsg>&)> act;
    std::string expected;
  } cases[] = {
      {"written when asked", [](std::unique_ptr<CFileMsg>& f) { f->WriteHeld(); }, "abcdef"},
      {"closing", [](std::unique_ptr<CFileMsg>& f) { f->Close(); }, "abcdef"},
      {"closing without reports", [](std::unique_ptr<CFileMsg>& f) { f->Abort(); }, "abcdef"},
      {"destroying", [](std::unique_ptr<CFileMsg>& f) { f.reset(); }, "abcdef"},
      {"dropping the mirror", [](std::unique_ptr<CFileMsg>& f) { f->DropMirror(); }, "abcdef"},
      {"a write inside the file",
       [](std::unique_ptr<CFileMsg>& f) {
         f->Seek(1, CFile::begin);
         f->Write("Z", 1);
       },
       "aZcdef"},
      {"growing past the limit",
       [&big](std::unique_ptr<CFileMsg>& f) { f->Write(big.data(), static_cast<UINT>(big.size())); },
       "abcdef" + big},
      {"cutting", [](std::unique_ptr<CFileMsg>& f) { f->SetLength(2); }, "ab"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "held" + std::to_string(n++);
    auto file = std::make_unique<CFileMsg>();
    Make(*file, name);
    ASSERT_TRUE(file->MirrorNewFile());
    ASSERT_TRUE(file->HoldWrites());
    file->Write("abc", 3);
    file->Write("def", 3);
    EXPECT_EQ(harness::ReadTextFile(PathOf(name)), "");
    EXPECT_EQ(file->GetLength(), 6u);
    c.act(file);
    EXPECT_EQ(harness::ReadTextFile(PathOf(name)), c.expected);
    if (file != nullptr && file->IsMirrored()) {
      // Still mirrored (written when asked): later appends go straight to the file again.
      file->Write("g", 1);
      EXPECT_EQ(harness::ReadTextFile(PathOf(name)), "abcdefg");
    }
  }
  // Only a mirrored file holds its writes.
  CFileMsg plain;
  Make(plain, "plain");
  EXPECT_FALSE(plain.HoldWrites());
}

// A last write that lets the mirror go lands where a plain write lands, after whatever was held, in whichever
// state the handle was; the handle reads, writes and moves on from there as a plain one does.
TEST_F(FileMsgTest, LastWriteWithoutMirrorLandsAsAWrite) {
  const std::string last(5000, 'L');
  const struct {
    const char* name;
    bool mirror;
    bool hold;
    std::function<void(CFileMsg&)> before;
  } cases[] = {
      {"held appends", true, true, [](CFileMsg& f) { f.Write("abc", 3); }},
      {"nothing held yet", true, true, [](CFileMsg&) {}},
      {"held appends, then a move back", true, true,
       [](CFileMsg& f) {
         f.Write("abcdef", 6);
         f.Seek(2, CFile::begin);
       }},
      {"mirrored, not holding", true, false, [](CFileMsg& f) { f.Write("abc", 3); }},
      {"not mirrored", false, false, [](CFileMsg& f) { f.Write("abc", 3); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plainName = "lastplain" + std::to_string(n);
    const std::string name = "last" + std::to_string(n++);
    CFileMsg plain;
    CFileMsg file;
    Make(plain, plainName);
    Make(file, name);
    if (c.mirror) {
      ASSERT_TRUE(file.MirrorNewFile());
    }
    if (c.hold) {
      ASSERT_TRUE(file.HoldWrites());
    }
    c.before(plain);
    c.before(file);
    plain.Write(last.data(), static_cast<UINT>(last.size()));
    file.WriteLastUnmirrored(last);
    EXPECT_FALSE(file.IsMirrored());
    EXPECT_EQ(harness::ReadTextFile(PathOf(name)), harness::ReadTextFile(PathOf(plainName)));
    EXPECT_EQ(file.GetPosition(), plain.GetPosition());
    for (CFileMsg* f : {&plain, &file}) f->Write("!", 1);
    EXPECT_EQ(harness::ReadTextFile(PathOf(name)), harness::ReadTextFile(PathOf(plainName)));
    EXPECT_EQ(file.GetLength(), plain.GetLength());
    EXPECT_EQ(file.Seek(-4, CFile::end), plain.Seek(-4, CFile::end));
    EXPECT_EQ(Read(file, 10), Read(plain, 10));
  }
}

// Bytes written from another file's mirror (a body kept as it stands in its message): whatever either file does
// afterwards, each reads and writes its own bytes, and the part's reach its file.
TEST_F(FileMsgTest, WritesFromAnotherMirrorKeepTheirBytes) {
  std::string message(3000, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>('A' + i % 47);
  const std::string slice = message.substr(100, 2000);
  const std::string changed(message.size(), 'z');
  struct Files {
    CFileMsg& source;
    CFileMsg& part;
    FileMsgTest& test;
  };
  const struct {
    const char* name;
    std::function<void(Files&)> act;
    std::string part;     // the part's content afterwards
    bool sourceChanged;   // the source's file (and mirror) now holds `changed`
  } cases[] = {
      {"nothing more", [](Files&) {}, slice, false},
      {"the part appends", [](Files& f) { f.part.Write("tail", 4); }, slice + "tail", false},
      {"the part is cut", [](Files& f) { f.part.SetLength(5); }, slice.substr(0, 5), false},
      {"the part is written inside",
       [](Files& f) {
         f.part.Seek(1, CFile::begin);
         f.part.Write("#", 1);
       },
       slice.substr(0, 1) + "#" + slice.substr(2), false},
      {"the source's mirror goes and another file's takes storage",
       [&changed](Files& f) {
         f.source.DropMirror();
         const std::string other = f.test.PathOf("other");
         harness::WriteTextFile(other, changed);
         auto next = std::make_unique<CFileMsg>();
         ASSERT_TRUE(next->Open(CStringW(amwin::FromUtf8(other).c_str()), CFile::modeRead));
         next->MirrorFromStart();
       },
       slice, false},
      {"the source reads its changed file again",
       [&changed](Files& f) {
         harness::WriteTextFile(f.test.PathOf("message"), changed);
         f.source.MirrorFromStart();
       },
       slice, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::WriteTextFile(PathOf("message"), message);
    CFileMsg source;
    ASSERT_TRUE(source.Open(CStringW(amwin::FromUtf8(PathOf("message")).c_str()), CFile::modeRead));
    ASSERT_EQ(source.MirrorFromStart(), static_cast<int>(message.size()));
    int count = static_cast<int>(slice.size());
    const char* held = source.MirroredAt(100, count);
    ASSERT_NE(held, nullptr);
    {
      CFileMsg part;
      Make(part, "part");
      ASSERT_TRUE(part.MirrorNewFile());
      ASSERT_TRUE(part.HoldWrites());
      part.WriteFrom(source, std::string_view(held, static_cast<size_t>(count)));
      EXPECT_EQ(harness::ReadTextFile(PathOf("part")), "");  // held, as a write would be
      Files files{source, part, *this};
      c.act(files);
      part.SeekToBegin();
      EXPECT_EQ(Read(part, 10000), c.part);
      EXPECT_EQ(part.GetLength(), c.part.size());
    }
    EXPECT_EQ(harness::ReadTextFile(PathOf("part")), c.part);
    source.SeekToBegin();
    EXPECT_EQ(Read(source, 10000), c.sourceChanged ? changed : message);
    ASSERT_EQ(::unlink(PathOf("part").c_str()), 0);
  }
}

// What is not the first write of a held mirror, or not from the source's mirror, is written as any bytes are.
TEST_F(FileMsgTest, WritesFromElsewhereAreCopied) {
  harness::WriteTextFile(PathOf("message"), "0123456789");
  CFileMsg source;
  ASSERT_TRUE(source.Open(CStringW(amwin::FromUtf8(PathOf("message")).c_str()), CFile::modeRead));
  source.MirrorFromStart();
  int count = 4;
  const std::string_view held(source.MirroredAt(3, count), 4);
  const std::string local = "3456";
  const struct {
    const char* name;
    bool mirrored;
    std::string before;
    std::string_view bytes;
  } cases[] = {
      {"bytes of no mirror", true, "", local},
      {"after other bytes", true, "ab", held},
      {"into a file without a mirror", false, "", held},
      {"into a file without a mirror, after other bytes", false, "ab", held},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "copied" + std::to_string(n++);
    {
      CFileMsg part;
      Make(part, name);
      if (c.mirrored) {
        ASSERT_TRUE(part.MirrorNewFile());
        ASSERT_TRUE(part.HoldWrites());
      }
      part.Write(c.before.data(), static_cast<UINT>(c.before.size()));
      part.WriteFrom(source, c.bytes);
      part.SeekToBegin();
      EXPECT_EQ(Read(part, 100), c.before + "3456");
    }
    EXPECT_EQ(harness::ReadTextFile(PathOf(name)), c.before + "3456");
  }
}

// A file read into its mirror at once: the whole file when it is shorter than the limit, else its start; reads
// then answer as the file does, from memory where they can.
TEST_F(FileMsgTest, MirrorFromStartTakesTheFileInOneRead) {
  const size_t limit = CFileMsg::kReadWholeLimit;
  const struct {
    const char* name;
    size_t length;
    size_t grownBy;  // appended after the open saw the length
    size_t mirrored;
    bool whole;
  } cases[] = {
      {"empty", 0, 0, 0, true},
      {"short", 1000, 0, 1000, true},
      {"one byte short of the limit", limit - 1, 0, limit - 1, true},
      {"as long as the limit", limit, 0, limit, false},
      {"longer", limit + 5000, 0, limit, false},
      {"grown since it was opened", 1000, 50, 1001, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes(c.length + c.grownBy, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    const std::string name = "whole" + std::to_string(n++);
    harness::WriteTextFile(PathOf(name), bytes.substr(0, c.length));
    CFileMsg file;
    ASSERT_TRUE(file.Open(CStringW(amwin::FromUtf8(PathOf(name)).c_str()), CFile::modeRead));
    if (c.grownBy > 0) harness::WriteTextFile(PathOf(name), bytes);
    EXPECT_EQ(file.MirrorFromStart(), static_cast<int>(c.mirrored));
    EXPECT_TRUE(file.IsMirrored());
    EXPECT_EQ(file.GetPosition(), 0u);
    // Near the end: a whole mirror answers up to its end; after a prefix the file has to be read.
    const LONGLONG tail = c.mirrored > 10 ? static_cast<LONGLONG>(c.mirrored - 10) : 0;
    int count = 100;
    const char* at = file.MirroredAt(tail, count);
    if (c.whole) {
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(std::string(at, count), bytes.substr(tail));
    } else {
      EXPECT_EQ(at, nullptr);
      count = 10;
      ASSERT_NE(file.MirroredAt(tail, count), nullptr);
      EXPECT_EQ(count, 10);
    }
    EXPECT_EQ(file.GetLength(), bytes.size());
    EXPECT_EQ(Read(file, static_cast<UINT>(bytes.size() + 10)), bytes);
    if (bytes.size() < 3) continue;
    file.Seek(-3, CFile::end);
    EXPECT_EQ(Read(file, 10), bytes.substr(bytes.size() - 3));
  }
}


// Writes after a move that was only recorded land where the move says, whatever the descriptor's own position.
TEST_F(FileMsgTest, WritesAfterRecordedMovesLandThere) {
  const struct {
    const char* name;
    std::function<void(CFileMsg&)> act;
    std::string expected;
    ULONGLONG position;
  } cases[] = {
      {"inside", [](CFileMsg& f) { f.Seek(2, CFile::begin); f.Write("ab", 2); }, "01ab456789", 4},
      {"after a read",
       [](CFileMsg& f) {
         f.SeekToBegin();
         Read(f, 7);
         f.Write("xyz", 3);
         f.Write("!", 1);
       },
       "0123456xyz!", 11},
      {"back to the start", [](CFileMsg& f) { f.SeekToEnd(); f.SeekToBegin(); f.Write("Q", 1); }, "Q123456789", 1},
      {"from the end", [](CFileMsg& f) { f.Seek(-1, CFile::end); f.Write("END", 3); }, "012345678END", 12},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "moved" + std::to_string(n++);
    CFileMsg file;
    Make(file, name);
    file.Write("0123456789", 10);
    c.act(file);
    EXPECT_EQ(file.GetPosition(), c.position);
    file.Close();
    EXPECT_EQ(harness::ReadTextFile(PathOf(name)), c.expected);
  }
}

// Files given up by their objects are closed together; descriptors not in the list stay open.
TEST_F(FileMsgTest, ReleasedDescriptorsCloseTogether) {
  std::vector<std::unique_ptr<CFileMsg>> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(std::make_unique<CFileMsg>());
    Make(*files.back(), "fd" + std::to_string(i));
  }
  // Held appends reach the file when it is given up.
  ASSERT_TRUE(files[0]->MirrorNewFile());
  ASSERT_TRUE(files[0]->HoldWrites());
  files[0]->Write("held", 4);
  std::vector<int> released;
  for (int i : {0, 1, 3}) released.push_back(files[i]->ReleaseDescriptor());
  released.push_back(files[1]->ReleaseDescriptor());  // nothing open any more
  EXPECT_EQ(released.back(), -1);
  const int kept[] = {static_cast<int>(reinterpret_cast<intptr_t>(files[2]->m_hFile)),
                      static_cast<int>(reinterpret_cast<intptr_t>(files[4]->m_hFile))};
  CFileMsg::CloseDescriptors(released);
  for (size_t i = 0; i + 1 < released.size(); ++i) EXPECT_EQ(::fcntl(released[i], F_GETFD), -1) << released[i];
  for (int fd : kept) EXPECT_NE(::fcntl(fd, F_GETFD), -1) << fd;
  EXPECT_EQ(harness::ReadTextFile(PathOf("fd0")), "held");
  EXPECT_EQ(files[0]->m_hFile, CFile::hFileNull);
}

}  // namespace
