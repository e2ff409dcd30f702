// CArchive: the stored layout of numbers and strings, round trips, object references by class name, and
// the errors of damaged or misused archives.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/CArchive.h"
#include "platform/afx/CFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace archive_test {

// Serialize writes name, value and next pointer, and reads them back in the same order. Loading
// also keeps the schema the archive reports, so the test can check the number given to
// IMPLEMENT_SERIAL.
class CNode : public CObject {
  DECLARE_SERIAL(CNode)

 public:
  CNode() = default;
  ~CNode() override = default;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_name << m_value << m_pNext;
    } else {
      ar >> m_name >> m_value;
      // The pointer is read through a CObject* and cast down, because the only object ever stored
      // here is a CNode from m_pNext.
      CObject* next = nullptr;
      ar >> next;
      m_pNext = static_cast<CNode*>(next);
      m_nLoadedSchema = ar.GetObjectSchema();
    }
  }

  CString m_name;
  LONG m_value = 0;
  CNode* m_pNext = nullptr;  // not owned
  // Set only when loading; it stays 0 on an object that was stored.
  UINT m_nLoadedSchema = 0;
};
// Schema 3 is what GetObjectSchema reports while a CNode loads, and what CLeaf's 4 is tested
// against.
IMPLEMENT_SERIAL(CNode, CObject, 3)

// Same name as a class written elsewhere with schema 3, but declared at schema 4.
class CLeaf : public CObject {
  DECLARE_SERIAL(CLeaf)
};
// Schema 4 differs from the 3 written for CNode, so stored CNode bytes relabelled as CLeaf must
// fail with badSchema.
IMPLEMENT_SERIAL(CLeaf, CObject, 4)

class CVersioned : public CObject {
  DECLARE_SERIAL(CVersioned)

 public:
  // Nothing is read or written; loading only records the schema that was found in the data.
  void Serialize(CArchive& ar) override {
    if (ar.IsLoading()) {
      m_nLoadedSchema = ar.GetObjectSchema();
    }
  }
  UINT m_nLoadedSchema = 0;
};
// The versionable flag lets a stored schema older than 2 load, and Serialize then sees that older
// number.
IMPLEMENT_SERIAL(CVersioned, CObject, VERSIONABLE_SCHEMA | 2)

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, hence the writable data(). Each test gets a folder of
    // its own.
    std::string pattern = amwin::RootFolder("tmp") + "/afxarchive.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    m_folder = pattern;
    // CFile takes a wide path, so the UTF-8 folder name is converted once here.
    m_path = CString(amwin::FromUtf8(m_folder + "/data.bin").c_str());
  }
  // Removes the folder and its data file after every test, whether it passed or failed.
  void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

  // Stores with `write`, returning the bytes of the file.
  template <class WRITE>
  std::string Store(WRITE write) {
    CFile file(m_path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store, 128);  // a small buffer so that values cross its end
    write(ar);
    // The archive is closed before the file so that its buffered bytes reach the file before they
    // are read back.
    ar.Close();
    file.Close();
    // The bytes are read back with a standard stream, independent of CFile.
    std::ifstream in(m_folder + "/data.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Overwrites the data file so that Load reads hand-made or damaged bytes.
  void Replace(const std::string& bytes) {
    std::ofstream(m_folder + "/data.bin", std::ios::binary | std::ios::trunc) << bytes;
  }
  template <class READ>
  void Load(READ read) {
    CFile file(m_path, CFile::modeRead);
    CArchive ar(&file, CArchive::load, 128);
    read(ar);
  }

  std::string m_folder;
  CString m_path;
};

// Each case stores one value into a fresh file and compares every byte. A wide string starts with
// FF FE FF and a character count, then UTF-16 little-endian units, so "AB" gives 02 41 00 42 00. A
// character outside the basic plane counts as two units (D83D DE00). Numbers are stored
// little-endian, and bool takes one byte.
TEST_F(ArchiveTest, StringLayoutMatchesTheLengthPrefixEncoding) {
  struct Case {
    const char* name;
    std::function<void(CArchive&)> write;
    std::string expected;
  };
  const Case cases[] = {
      {"wide", [](CArchive& ar) { ar << CStringW(L"AB"); }, std::string("\xFF\xFE\xFF\x02" "A\0B\0", 8)},
      {"narrow", [](CArchive& ar) { ar << CStringA("AB"); }, std::string("\x02" "AB")},
      {"empty wide", [](CArchive& ar) { ar << CStringW(); }, std::string("\xFF\xFE\xFF\x00", 4)},
      {"outside the basic plane", [](CArchive& ar) { ar << CStringW(L"\U0001F600"); },
       std::string("\xFF\xFE\xFF\x02\x3D\xD8\x00\xDE", 8)},
      {"numbers", [](CArchive& ar) { ar << static_cast<WORD>(0x1234) << static_cast<DWORD>(0x89ABCDEF) << true; },
       std::string("\x34\x12\xEF\xCD\xAB\x89\x01", 7)},
  };
  // SCOPED_TRACE labels any failure with the case name, since all the cases share one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Store(c.write), c.expected);
  }
  // 300 characters need the word length, 70000 the dword length.
  std::string medium = Store([](CArchive& ar) { ar << CStringA(std::string(300, 'x')); });
  // FF escapes the one-byte length, and 2C 01 is 300 as a little-endian word, so the file holds 3
  // prefix bytes and 300 data bytes.
  EXPECT_EQ(medium.substr(0, 3), std::string("\xFF\x2C\x01"));
  EXPECT_EQ(medium.size(), 303u);
  std::string large = Store([](CArchive& ar) { ar << CStringW(std::wstring(70000, L'y')); });
  // After the FF FE FF wide prefix, FF and then FF FF escape the byte and word lengths. 70 11 01
  // 00 is 0x11170, which is 70000, and each character then takes two bytes.
  EXPECT_EQ(large.substr(0, 10), std::string("\xFF\xFE\xFF\xFF\xFF\xFF\x70\x11\x01\x00", 10));
  EXPECT_EQ(large.size(), 10u + 140000u);
}

TEST_F(ArchiveTest, ValuesRoundTrip) {
  const CStringW longText(std::wstring(5000, L'\u00E9') + L"\U0001F600 end");
  Store([&](CArchive& ar) {
    ar << static_cast<BYTE>(0xAB) << static_cast<SHORT>(-2) << static_cast<LONG>(-123456789)
       << static_cast<LONGLONG>(-1234567890123LL) << static_cast<ULONGLONG>(~0ull) << 1.5f << -2.25 << L'\u20AC'
       << false << CStringW(L"caf\u00E9") << longText << CStringA("bytes\xE9");
    // Both counts must come back: one needs the long form, and 5 fits in the short one.
    ar.WriteCount(70000);
    ar.WriteCount(5);
  });
  Load([&](CArchive& ar) {
    BYTE by = 0;
    SHORT sh = 0;
    LONG l = 0;
    LONGLONG ll = 0;
    ULONGLONG ull = 0;
    float f = 0;
    double d = 0;
    wchar_t ch = 0;
    bool b = true;
    CStringW wide;
    CStringW wideLong;
    CStringW narrowIntoWide;  // stored narrow, read through the ANSI code page
    // Reads happen in the order of the writes, since the archive holds no type tags for plain
    // values.
    ar >> by >> sh >> l >> ll >> ull >> f >> d >> ch >> b >> wide >> wideLong >> narrowIntoWide;
    EXPECT_EQ(by, 0xAB);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(l, -123456789);
    EXPECT_EQ(ll, -1234567890123LL);
    EXPECT_EQ(ull, ~0ull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(ch, L'\u20AC');
    EXPECT_FALSE(b);
    EXPECT_EQ(wide, L"caf\u00E9");
    EXPECT_EQ(wideLong, longText);
    EXPECT_EQ(narrowIntoWide, L"bytes\u00E9");
    EXPECT_EQ(ar.ReadCount(), 70000u);
    EXPECT_EQ(ar.ReadCount(), 5u);
    BYTE past = 0;
    // All stored bytes are used up, so one more read must throw instead of returning junk.
    EXPECT_THROW(ar >> past, CArchiveException);
  });
}

TEST_F(ArchiveTest, ObjectsAreStoredOnceAndReferencedAfterwards) {
  std::string bytes = Store([](CArchive& ar) {
    CNode first;
    CNode second;
    first.m_name = L"first";
    first.m_value = 1;
    first.m_pNext = &second;
    second.m_name = L"second";
    second.m_value = 2;
    second.m_pNext = &first;  // a cycle
    // The cycle makes the second object reachable from the first. Writing &second afterwards and a
    // null pointer must store references, not new copies.
    ar << &first << &second << static_cast<CObject*>(nullptr);
  });
  // The class name appears once although two objects of it were stored.
  EXPECT_EQ(bytes.find("CNode"), bytes.rfind("CNode"));

  // The loaded objects must point at each other, not at fresh copies, if references were resolved.
  Load([](CArchive& ar) {
    CNode* first = nullptr;
    CNode* second = nullptr;
    // Preset to a non-null value, so the check below shows that the read really wrote nullptr.
    CObject* none = reinterpret_cast<CObject*>(1);
    ar >> first >> second >> none;
    // The test takes ownership of both loaded objects. m_pNext owns nothing, so each object is
    // deleted exactly once.
    std::unique_ptr<CNode> ownFirst(first);
    std::unique_ptr<CNode> ownSecond(second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_name, L"first");
    EXPECT_EQ(second->m_value, 2);
    EXPECT_EQ(first->m_pNext, second);
    EXPECT_EQ(second->m_pNext, first);
    EXPECT_EQ(first->m_nLoadedSchema, 3u);
    EXPECT_EQ(none, nullptr);
  });
}

TEST_F(ArchiveTest, DamagedOrMisusedArchivesThrow) {
  // Returns the m_cause of a thrown CArchiveException, or -1 if nothing throws. Any other
  // exception passes through to the test.
  auto causeOf = [](auto action) {
    try {
      action();
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return -1;
  };
  std::string stored = Store([](CArchive& ar) {
    CNode node;
    node.m_name = L"node";
    ar << &node;
  });

  // Asking for another class than the one stored.
  Replace(stored);
  // The stored object is a CNode but a CLeaf is asked for. The delete is there in case ReadObject
  // returns an object.
  EXPECT_EQ(causeOf([&] { Load([](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CLeaf)); }); }),
            CArchiveException::badClass);
  // The data ends inside the object.
  Replace(stored.substr(0, stored.size() - 3));
  EXPECT_EQ(causeOf([&] { Load([](CArchive& ar) { delete ar.ReadObject(nullptr); }); }),
            CArchiveException::endOfFile);
  // A class name nobody registered.
  std::string unknown = stored;
  // A replacement of the same length keeps the stored name length valid, so only the class lookup
  // fails.
  unknown.replace(unknown.find("CNode"), 5, "CNoda");
  Replace(unknown);
  EXPECT_EQ(causeOf([&] { Load([](CArchive& ar) { delete ar.ReadObject(nullptr); }); }),
            CArchiveException::badClass);
  // A reference to an object that was never stored.
  Replace(std::string("\x05\x00", 2));
  EXPECT_EQ(causeOf([&] { Load([](CArchive& ar) { delete ar.ReadObject(nullptr); }); }),
            CArchiveException::badIndex);
  // A class stored under schema 3 read by a class at schema 4; a versionable class accepts an older schema.
  std::string otherSchema = stored;
  // CLeaf is registered, so the name is found, but its schema is 4.
  otherSchema.replace(otherSchema.find("CNode"), 5, "CLeaf");
  Replace(otherSchema);
  EXPECT_EQ(causeOf([&] { Load([](CArchive& ar) { delete ar.ReadObject(nullptr); }); }),
            CArchiveException::badSchema);
  // The word after FF FF is schema 1, older than the declared 2, and 0A 00 is the length of the
  // ten-character name that follows.
  std::string versioned("\xFF\xFF\x01\x00\x0A\x00" "CVersioned", 16);
  Replace(versioned);
  Load([](CArchive& ar) {
    std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<CVersioned*>(object.get())->m_nLoadedSchema, 1u);
  });

  // Direction errors.
  EXPECT_EQ(causeOf([&] { Load([](CArchive& ar) { ar << static_cast<BYTE>(1); }); }), CArchiveException::readOnly);
  // Reading from a storing archive reports writeOnly, the mirror of the line above.
  EXPECT_EQ(causeOf([&] { Store([](CArchive& ar) { BYTE b; ar >> b; }); }), CArchiveException::writeOnly);
  // A class without serialisation cannot be written.
  EXPECT_THROW(Store([](CArchive& ar) {
                 // CFile is not declared serial, so storing it throws CNotSupportedException
                 // rather than an archive error.
                 CFile notSerialisable;
                 ar << &notSerialisable;
               }),
               CNotSupportedException);
}

TEST_F(ArchiveTest, FlushOnLoadGivesUnreadBytesBackToTheFile) {
  Store([](CArchive& ar) { ar << static_cast<DWORD>(7) << static_cast<DWORD>(8); });
  CFile file(m_path, CFile::modeRead);
  {
    // The default buffer is larger than the file, so the archive has read both DWORDs ahead.
    CArchive ar(&file, CArchive::load);
    DWORD first = 0;
    ar >> first;
    EXPECT_EQ(first, 7u);
    // Closing a loading archive must move the file back to just after the consumed bytes.
    ar.Close();
  }
  // Only the first DWORD was read, so the file stands at 4 and the second DWORD can still be read
  // from the file.
  EXPECT_EQ(file.GetPosition(), 4u);
}

}  // namespace archive_test
