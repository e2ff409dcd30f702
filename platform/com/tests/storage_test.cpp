// Structured storage over compound files: a file written by libgsf's own tool from a folder is read back
// element by element; damaged files (chain loops, directory cycles, sectors past the end) are refused or read
// short, never hang; the layer refuses to write. Also ProgID registration, OleRun and the dispatch slots.
#include "platform/com/Storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Ole.h"
#include "platform/com/ServerRegistration.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "tests/harness/CompoundFile.h"
#include "tests/harness/TempFolder.h"

namespace {

using amcom::ComPtr;

// Each storage test builds a compound file inside the fixture's temporary folder, either through
// the harness from named streams or by writing raw bytes with WriteBytes. It then opens the file
// with StgOpenStorage and walks it with Elements, OpenStream and OpenStorage. Every interface
// comes back in a ComPtr, so whatever a test opened is released when the test ends. The tests in
// the second anonymous namespace use no fixture: the registration test writes real keys under
// HKEY_CLASSES_ROOT and removes them again, while the OleRun and dispatch tests drive stack
// objects whose reference counts are fixed numbers.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class StorageTest : public ::testing::Test {
 protected:
  harness::TempFolder m_folder{"storage_test"};
};

// Returns the names and types of a storage's direct children in enumeration order; each name
// arrives in task memory and is freed with CoTaskMemFree once it has been copied into the wstring.
std::vector<std::pair<std::wstring, DWORD>> Elements(IStorage* storage) {
  std::vector<std::pair<std::wstring, DWORD>> found;
  ComPtr<IEnumSTATSTG> elements;
  EXPECT_EQ(storage->EnumElements(0, nullptr, 0, elements.Out()), S_OK);
  STATSTG stat{};
  // The null check keeps a failed EnumElements from calling through an empty pointer; the loop
  // stops on anything but S_OK, including S_FALSE at the end.
  while (elements && elements->Next(1, &stat, nullptr) == S_OK) {
    found.emplace_back(stat.pwcsName, stat.type);
    CoTaskMemFree(stat.pwcsName);
  }
  return found;
}

TEST_F(StorageTest, ReadsAFileWrittenByLibgsfsToolElementByElement) {
  const std::string big(5000, 'x');
  // The three entries give a stream at the root, a stream inside the storage Macros and a
  // 5000-byte stream, so one file covers nested storages and both sector kinds.
  const std::string path = harness::MakeCompoundFile(
      m_folder.Path(), "made.ole", {{"WordDocument", "0123456789abcdefghij"}, {"Macros/VBA", "vba"}, {"Big", big}});
  const std::wstring wide = amwin::FromUtf8(path);
  EXPECT_EQ(StgIsStorageFile(wide.c_str()), S_OK);
  ComPtr<IStorage> root;
  // STGM_TRANSACTED is accepted together with read access, unlike the write and create modes that
  // the next test expects to be refused.
  ASSERT_EQ(
      StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, nullptr, 0, root.Out()),
      S_OK);
  const auto elements = Elements(root.Get());
  // The map makes the checks independent of enumeration order; Big is counted in the three but not
  // checked by name.
  std::map<std::wstring, DWORD> byName(elements.begin(), elements.end());
  EXPECT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName[L"Macros"], STGTY_STORAGE);
  EXPECT_EQ(byName[L"WordDocument"], STGTY_STREAM);

  // Names are matched without regard to case; a storage is not a stream and the other way round.
  ComPtr<IStream> stream;
  // This stream is kept open for the seek and read checks below.
  ASSERT_EQ(root->OpenStream(L"worddocument", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out()), S_OK);
  ComPtr<IStream> notAStream;
  EXPECT_EQ(root->OpenStream(L"Macros", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, notAStream.Out()),
            STG_E_FILENOTFOUND);
  ComPtr<IStorage> macros;
  ASSERT_EQ(root->OpenStorage(L"MACROS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, macros.Out()), S_OK);
  EXPECT_EQ(Elements(macros.Get()), (std::vector<std::pair<std::wstring, DWORD>>{{L"VBA", STGTY_STREAM}}));

  // Seek and read from the object's own position; a read at the end gives nothing.
  LARGE_INTEGER move{};
  // Position 10 in the 20-byte stream is where the letters start, so the next read returns only
  // the last ten bytes although the buffer has room for 32.
  move.QuadPart = 10;
  ULARGE_INTEGER at{};
  ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 10u);
  char text[32] = {};
  ULONG read = 0;
  ASSERT_EQ(stream->Read(text, sizeof(text), &read), S_OK);
  EXPECT_EQ(std::string(text, read), "abcdefghij");
  // The position is now 20, the end: the read still succeeds but reports zero bytes.
  ASSERT_EQ(stream->Read(text, sizeof(text), &read), S_OK);
  EXPECT_EQ(read, 0u);
  // Moving -30 from the end of a 20-byte stream would give position -10, so the seek is refused; a
  // null result pointer is allowed here.
  move.QuadPart = -30;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);

  // A stream bigger than the small-stream cut-off lives in the big sectors.
  ComPtr<IStream> bigStream;
  ASSERT_EQ(root->OpenStream(L"Big", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, bigStream.Out()), S_OK);
  STATSTG stat{};
  ASSERT_EQ(bigStream->Stat(&stat, STATFLAG_NONAME), S_OK);
  // STATFLAG_NONAME leaves pwcsName unset, so there is nothing to free.
  EXPECT_EQ(stat.cbSize.QuadPart, big.size());
  // Asking for ten bytes more than the stream holds shows that the read stops at its end: read
  // comes back as 5000, not 5010.
  std::string back(big.size() + 10, '\0');
  ASSERT_EQ(bigStream->Read(back.data(), static_cast<ULONG>(back.size()), &read), S_OK);
  EXPECT_EQ(back.substr(0, read), big);
}

TEST_F(StorageTest, RefusesWhatItCannotOpenOrWrite) {
  const std::string plain = m_folder.Path() + "/plain.txt";
  // An existing file whose bytes are not a compound file: StgIsStorageFile answers S_FALSE and the
  // open fails with STG_E_FILEALREADYEXISTS, as the table below expects.
  WriteBytes(plain, "not a compound file at all");
  const std::string path = harness::MakeCompoundFile(m_folder.Path(), "made.ole", {{"Stream", "x"}});
  struct Case {
    std::string path;
    DWORD mode;
    HRESULT isStorage;
    HRESULT open;
  };
  // Each row gives the file, the open mode, the answer of StgIsStorageFile and the result of
  // StgOpenStorage; a valid file is still refused for every write or create mode.
  const std::vector<Case> cases = {
      {m_folder.Path() + "/missing", STGM_READ, STG_E_FILENOTFOUND, STG_E_FILENOTFOUND},
      {plain, STGM_READ, S_FALSE, STG_E_FILEALREADYEXISTS},
      {path, STGM_READWRITE, S_OK, STG_E_ACCESSDENIED},
      {path, STGM_WRITE, S_OK, STG_E_ACCESSDENIED},
      {path, STGM_READ | STGM_CREATE, S_OK, STG_E_INVALIDFLAG},
  };
  for (const Case& c : cases) {
    const std::wstring wide = amwin::FromUtf8(c.path);
    EXPECT_EQ(StgIsStorageFile(wide.c_str()), c.isStorage) << c.path;
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(wide.c_str(), nullptr, c.mode, nullptr, 0, root.Out()), c.open) << c.path;
    // On every failure the out pointer must stay null.
    EXPECT_FALSE(root);
  }
}

// Each damaged file is refused, or opened, walked and read to the end within a bounded time: SIGALRM ends a
// process that hangs, which fails the test. Structural damage (the directory, the start of a stream) is refused
// before the reader sees it; a loop inside a stream's own chain reads short.
TEST_F(StorageTest, DamagedCompoundFilesNeverHang) {
  struct Case {
    const char* damage;
    HRESULT open;
    size_t elements;
    bool wholeStream;
  };
  // Each damage name selects a crafted file from the harness; only the two files that open show an
  // element, and only the undamaged one yields the whole stream.
  const Case cases[] = {
      {"none", S_OK, 1, true},
      {"stream chain loop", S_OK, 1, false},
      {"sector past the end", STG_E_DOCFILECORRUPT, 0, false},
      {"directory chain loop", STG_E_DOCFILECORRUPT, 0, false},
      {"directory cycle", STG_E_DOCFILECORRUPT, 0, false},
      {"root is its own child", STG_E_DOCFILECORRUPT, 0, false},
      {"root has a sibling", STG_E_DOCFILECORRUPT, 0, false},
      {"stray table slot", STG_E_DOCFILECORRUPT, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    // Every case overwrites the same path, so a later case never reads an earlier case's bytes.
    const std::string path = m_folder.Path() + "/crafted.cfb";
    WriteBytes(path, harness::CraftedCompoundFile(c.damage));
    // The alarm is armed before the open, because damage in the directory could stall the open
    // itself; alarm(0) cancels it once walking and reading are done.
    alarm(20);
    ComPtr<IStorage> root;
    const HRESULT hr = StgOpenStorage(amwin::FromUtf8(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr,
                                      0, root.Out());
    size_t elements = 0;
    uint64_t total = 0;
    if (SUCCEEDED(hr)) {
      elements = Elements(root.Get()).size();
      ComPtr<IStream> stream;
      // When the open or this stream fails, total stays at zero.
      if (SUCCEEDED(root->OpenStream(L"WordDocument", nullptr, STGM_READ, 0, stream.Out()))) {
        char buffer[1024];
        ULONG read = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0) total += read;
      }
    }
    alarm(0);
    EXPECT_EQ(hr, c.open);
    EXPECT_EQ(elements, c.elements);
    // An undamaged stream reads 9 × 512 = 4608 bytes; a loop in the stream's chain must stop
    // before that, and a refused file reads zero, which also meets the bound.
    if (c.wholeStream) {
      EXPECT_EQ(total, 9u * 512);
    } else {
      EXPECT_LT(total, 9u * 512);
    }
  }
}

}  // namespace

// ---- registration with ProgIDs, OleRun, dispatch slots

namespace {

DEFINE_GUID(CLSID_Registered, 0x5B1C7E10, 0x2A34, 0x4C56, 0x9D, 0x7E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);
DEFINE_GUID(LIBID_Registered, 0x5B1C7E11, 0x2A34, 0x4C56, 0x9D, 0x7E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);

// Reads a REG_SZ under HKEY_CLASSES_ROOT, where a null value name means the key's default value;
// any failure, including a value of another type or one too long for the buffer, gives the text
// "<missing>" that the tests compare against.
std::wstring ReadDefault(const std::wstring& key, const wchar_t* value = nullptr) {
  wchar_t text[256] = {};
  // RegGetValueW takes the buffer size in bytes, not in characters.
  DWORD bytes = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return text;
}

TEST(ServerRegistrationTest, WritesProgIdsThreadingModelTypeLibAndRemovesThemAgain) {
  amcom::ServerClassEntry entry;
  entry.clsid = CLSID_Registered;
  entry.description = L"Registered Class";
  entry.progId = L"Test.Registered.1";
  entry.versionIndependentProgId = L"Test.Registered";
  entry.threadingModel = L"Apartment";
  entry.typeLib = &LIBID_Registered;
  entry.programmable = true;
  // The module path is only stored as text; no file has to exist there.
  ASSERT_EQ(amcom::RegisterServerClass(entry, "/opt/x/libreg.so"), S_OK);
  // The key name is the braced form of CLSID_Registered.
  const std::wstring key = L"CLSID\\{5B1C7E10-2A34-4C56-9D7E-112233445566}";
  const std::map<std::wstring, std::wstring> expected = {
      {key, L"Registered Class"},
      {key + L"\\InprocServer32", L"/opt/x/libreg.so"},
      {key + L"\\ProgID", L"Test.Registered.1"},
      {key + L"\\VersionIndependentProgID", L"Test.Registered"},
      {key + L"\\TypeLib", L"{5B1C7E11-2A34-4C56-9D7E-112233445566}"},
      {L"Test.Registered.1\\CLSID", L"{5B1C7E10-2A34-4C56-9D7E-112233445566}"},
      {L"Test.Registered\\CurVer", L"Test.Registered.1"},
  };
  // Each path is checked for its default value, which covers the ProgIDs mapping both ways and
  // CurVer linking the version-independent name to the versioned one.
  for (const auto& [path, value] : expected) EXPECT_EQ(ReadDefault(path), value) << path;
  EXPECT_EQ(ReadDefault(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  HKEY programmable = nullptr;
  // Programmable has no value to compare; the key only has to exist.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + L"\\Programmable").c_str(), 0, KEY_READ, &programmable),
            ERROR_SUCCESS);
  RegCloseKey(programmable);
  CLSID fromProgId{};
  EXPECT_EQ(CLSIDFromProgID(L"Test.Registered", &fromProgId), S_OK);
  EXPECT_EQ(fromProgId, CLSID_Registered);
  // A ProgID that was never registered gives CO_E_CLASSSTRING.
  EXPECT_EQ(CLSIDFromProgID(L"Test.Unknown", &fromProgId), CO_E_CLASSSTRING);

  ASSERT_EQ(amcom::UnregisterServerClass(entry), S_OK);
  // After unregistering, both the CLSID key and the ProgID mapping are gone.
  EXPECT_EQ(ReadDefault(key), L"<missing>");
  EXPECT_EQ(CLSIDFromProgID(L"Test.Registered.1", &fromProgId), CO_E_CLASSSTRING);
  // Unregistering the same entry a second time still returns S_OK.
  EXPECT_EQ(amcom::UnregisterServerClass(entry), S_OK);
}

// An object that is runnable only when asked, and counts how often it was.
class Runnable : public IRunnableObject {
 public:
  explicit Runnable(bool answersRunnable) : m_answersRunnable(answersRunnable) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is always answered, but IRunnableObject only when the object was constructed with
    // true; this controls whether OleRun can see that interface.
    if (riid == IID_IUnknown || (m_answersRunnable && riid == IID_IRunnableObject)) {
      *ppv = static_cast<IRunnableObject*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the objects live on the test's stack and are never deleted
  // through Release.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetRunningClass(CLSID*) override { return E_NOTIMPL; }
  HRESULT Run(IBindCtx*) override {
    ++runs;
    // This is a success code other than S_OK, so the test can tell that OleRun passes back Run's
    // own result.
    return 0x00040000;
  }
  BOOL IsRunning() override { return runs > 0; }
  HRESULT LockRunning(BOOL, BOOL) override { return S_OK; }
  HRESULT SetContainedObject(BOOL) override { return S_OK; }
  int runs = 0;

 private:
  bool m_answersRunnable;
};

TEST(OleRunTest, RunsThroughIRunnableObjectOnlyWhenTheObjectHasIt) {
  Runnable plain(false);
  Runnable runnable(true);
  // Without IRunnableObject, OleRun succeeds and never calls Run.
  EXPECT_EQ(OleRun(&plain), S_OK);
  EXPECT_EQ(plain.runs, 0);
  EXPECT_EQ(OleRun(&runnable), 0x00040000);
  EXPECT_EQ(runnable.runs, 1);
  // A null object is refused with E_INVALIDARG.
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

struct IDual : public IDispatch {};
// Dual takes its four dispatch methods from AutomationOff and adds only IUnknown; the test calls
// those methods through an IDispatch pointer.
class Dual : public amcom::AutomationOff<IDual> {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

TEST(DispatchTest, TheFourDispatchSlotsAnswerNotImplemented) {
  Dual dual;
  IDispatch* dispatch = &dual;
  // count and info start out non-zero and non-null, so the checks below prove that the methods
  // clear their out parameters.
  UINT count = 7;
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&dual);
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(dispatch->Invoke(0, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
}

}  // namespace
