// List files on real files, and help lookup with a fixture registry, map files and a recording shell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/ListFile.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

// Every fixture path in this file lives under the folder named by AM_ROOT, which must be set in
// the environment.
std::string Root() { return std::getenv("AM_ROOT"); }

// Writes the bytes verbatim in binary mode to AM_ROOT/files/name, replacing any earlier file of
// that name. It returns the path as a wide string for the functions under test.
std::wstring WriteFile(const std::string& name, const std::string& bytes) {
  std::string folder = Root() + "/files";
  // The folder is made through the shell with mkdir -p, so an existing folder is not an error, and
  // the quotes let the path hold spaces.
  std::string command = "mkdir -p '" + folder + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  return amwin::FromUtf8(folder + "/" + name);
}

TEST(ListFile, UnicodeFilesAndTheirText) {
  struct Case {
    const char* name;
    std::string bytes;
    BOOL unicode;
    std::wstring text;
  };
  const Case cases[] = {
      {"only-bom", std::string("\xFF\xFE", 2), TRUE, L""},
      {"two-lines", std::string("\xFF\xFE" "a\0;\0\r\0\n\0b\0", 12), TRUE, L"a;\r\nb"},
      {"odd-length", std::string("\xFF\xFE" "a\0b", 5), TRUE, L"ab"},  // the odd byte is a unit of its own
      {"odd-after-surrogate", std::string("\xFF\xFE" "\x00\xD8" "x", 5), TRUE, L"\uFFFDx"},
      {"lone-surrogate", std::string("\xFF\xFE" "\x00\xD8" "x\0", 6), TRUE, L"\uFFFDx"},
      {"pair", std::string("\xFF\xFE" "\x3D\xD8\x00\xDE", 6), TRUE, L"\U0001F600"},
      {"big-endian", std::string("\xFE\xFF\0a", 4), FALSE, L"\x6100"},  // the mark's length is skipped unread
      {"one-byte", std::string("\xFF", 1), FALSE, L""},
      {"ansi", "plain", FALSE, L"\x6961n"},  // "ai" as one unit, the odd "n" another
  };
  // Each case gets its own file, and IsUnicodeFile and ReadUnicodeFile both read that same file,
  // so each case's mark verdict and decoded text describe one set of bytes.
  for (const Case& c : cases) {
    std::wstring path = WriteFile(c.name, c.bytes);
    EXPECT_EQ(IsUnicodeFile(path.c_str()), c.unicode) << c.name;
    EXPECT_EQ(std::wstring(ReadUnicodeFile(path.c_str()).GetString()), c.text) << c.name;
  }
  // A path that cannot be opened gives FALSE and an empty string rather than an error.
  EXPECT_FALSE(IsUnicodeFile(L"/nonexistent/list.txt"));
  EXPECT_TRUE(ReadUnicodeFile(L"/nonexistent/list.txt").IsEmpty());
}

TEST(ListFile, BuffersHoldTheBytes) {
  std::string bytes("a;b\0\xE9\r\n", 7);
  std::wstring path = WriteFile("bytes", bytes);
  CBufferEx<char> buffer = ReadFileToBuffer(path.c_str());
  ASSERT_EQ(buffer.GetLength(), 7);
  EXPECT_EQ(std::string(buffer.GetData(), 7), bytes);
  // A missing file and an existing empty file both give a zero-length buffer, so length alone
  // cannot tell them apart.
  EXPECT_EQ(ReadFileToBuffer(L"/nonexistent/x").GetLength(), 0);
  EXPECT_EQ(ReadFileToBuffer(WriteFile("empty", "").c_str()).GetLength(), 0);
}

TEST(ListFile, FindSemicolons) {
  struct Case {
    const wchar_t* text;
    int n;
    BOOL exact;
    std::vector<int> positions;
  };
  // FindSemicolons fills positions with the indices of the first n semicolons and returns TRUE
  // only when the text holds exactly n. "a;b;c;d" has three, so it gives FALSE yet still reports 1
  // and 3, while "a;b" has one, leaving the second slot at -1.
  const Case cases[] = {
      {L"user;password;domain", 2, TRUE, {4, 13}},
      {L"a;b;c;d", 2, FALSE, {1, 3}},
      {L"a;b", 2, FALSE, {1, -1}},
      {L"", 0, TRUE, {}},
      {L";;", 2, TRUE, {0, 1}},
  };
  for (const Case& c : cases) {
    // Slots start at -1, so a slot the function does not write shows as -1.
    int positions[4] = {-1, -1, -1, -1};
    EXPECT_EQ(FindSemicolons(c.text, positions, c.n), c.exact) << amwin::ToUtf8(c.text);
    for (size_t i = 0; i < c.positions.size(); ++i) EXPECT_EQ(positions[i], c.positions[i]) << amwin::ToUtf8(c.text);
  }
}

TEST(ListFile, ModuleFolderIsTheProgramsFolder) {
  CString folder = GetModuleFolder();
  ASSERT_FALSE(folder.IsEmpty());
  // The folder ends with a separator, so appending the executable's file name gives a full path.
  EXPECT_EQ(folder[folder.GetLength() - 1], L'/');
  // The module's test files share one program: its own name, whatever the program is called.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  CString exe = folder + amwin::FromUtf8(self).c_str();
  EXPECT_EQ(access(amwin::ToUtf8(exe.GetString()).c_str(), X_OK), 0) << amwin::ToUtf8(exe.GetString());
}

// Stores a REG_SZ value under HKEY_LOCAL_MACHINE, creating the key if needed. The byte count
// includes the terminating null, so "ab" is written as 6 bytes.
void SetString(const wchar_t* section, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  // ASSERT_EQ in a void helper ends only this helper on failure, not the calling test.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, section, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Both help sources live under one Docs key: QELHelp holds the folder with the map and pages, and
// PDFManualHelp holds the manual's path.
void SetDocs(const std::wstring& help, const std::wstring& manual) {
  SetString(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Docs", L"QELHelp", help);
  SetString(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Docs", L"PDFManualHelp", manual);
}

// Replaces shell opening and message boxes with hooks that record each request. result is what
// every shell open returns, and the destructor clears both hooks so no later test sees them.
struct Recorder {
  std::vector<std::wstring> opened;
  std::vector<std::wstring> boxes;
  std::vector<UINT> types;
  // Under the shell-execute convention, values above 32 mean success. 33 lets opens succeed, while
  // the tests set 32 or 2 to make them fail.
  INT_PTR result = 33;
  Recorder() {
    amui::SetShellOpenHook([this](const amui::ShellOpenRequest& r) {
      opened.push_back(r.file);
      return result;
    });
    amui::SetMessageBoxHook([this](const amui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      types.push_back(r.type);
      // Every box is answered IDOK.
      return IDOK;
    });
  }
  ~Recorder() {
    amui::SetShellOpenHook(nullptr);
    amui::SetMessageBoxHook(nullptr);
  }
};

std::wstring HelpFolder(const std::string& map) {
  std::string folder = Root() + "/help";
  std::string command = "mkdir -p '" + folder + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // An empty map removes the map file, so the first broken-map case covers a help folder with no
  // map at all.
  if (!map.empty()) std::ofstream(folder + "/QELHelpIdMap.xml", std::ios::binary) << map;
  else std::remove((folder + "/QELHelpIdMap.xml").c_str());
  return amwin::FromUtf8(folder);
}

// One map file tests three things. It holds H0702 before any H702, tests element-name matching; an
// H702 nested under Pages ahead of a top-level one tests document order; and an empty H9999 tests
// an empty page.
const char kMap[] =
    "<?xml version=\"1.0\"?>\n<Map><H0702>zero.htm</H0702><Pages><H702>receive\\general.htm</H702></Pages>"
    "<H702>second.htm</H702><H9999/></Map>";

TEST(Help, TopicsOpenTheirPageOrTheManual) {
  std::wstring root = HelpFolder(kMap);
  std::wstring manual = amwin::FromUtf8(Root() + "/manual.pdf");
  struct Case {
    const char* name;
    std::wstring helpRoot;
    int topic;
    std::wstring opened;
  };
  // The map's page path uses backslashes. The opened path joins the help root, with its trailing
  // slashes and backslashes stripped, to the page with forward slashes.
  const Case cases[] = {
      {"page of H702, the first in document order", root + L"/", 702, root + L"/receive/general.htm"},
      {"several slashes stripped", root + L"//\\", 702, root + L"/receive/general.htm"},
      {"H0702 does not match 702", root, 72, manual},
      {"an empty element is no page", root, 9999, manual},
      {"topic missing from the map", root, 355, manual},
  };
  for (const Case& c : cases) {
    SetDocs(c.helpRoot, manual);
    // The recorder is made after SetDocs and lives for one case, so each case starts with empty
    // records.
    Recorder r;
    // ShowHelpTopic returns 1 whenever something was handed to the shell, including the manual
    // fallback.
    EXPECT_EQ(ShowHelpTopic(c.topic), 1) << c.name;
    EXPECT_EQ(r.opened, std::vector<std::wstring>{c.opened}) << c.name;
    EXPECT_TRUE(r.boxes.empty()) << c.name;
  }
}

TEST(Help, BrokenMapsFallBackToTheManual) {
  std::wstring manual = amwin::FromUtf8(Root() + "/manual.pdf");
  // Each map is missing, unterminated, not XML, or declares an external entity or external DTD.
  // Every one must leave topic 702 unfound and open the manual.
  const char* maps[] = {"", "<Map><H702>a.htm</H702>", "not xml at all",
                        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><m><H702>&x;</H702></m>",
                        "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"http://127.0.0.1:1/map.dtd\"><m><H1>p</H1></m>"};
  for (const char* map : maps) {
    std::wstring root = HelpFolder(map);
    SetDocs(root, manual);
    Recorder r;
    EXPECT_EQ(ShowHelpTopic(702), 1) << map;
    EXPECT_EQ(r.opened, std::vector<std::wstring>{manual}) << map;
  }
  // An external entity is never read: the element's text stays empty.
  EXPECT_TRUE(LookupHelpPage(702, HelpFolder(maps[3]).c_str()).IsEmpty());
}

// Reads the text of a common string id from the source tree's resource bundle, so the tests
// compare against the bundle's own wording.
std::wstring CommonText(UINT id) {
  HMODULE common = amres::LoadBundle(L"commontext_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/resources");
  std::wstring text;
  EXPECT_TRUE(amres::LoadStringText(common, id, text)) << id;
  FreeLibrary(common);
  return text;
}

// With both registry values empty nothing is opened: the return is 0 and a single MB_OK box shows
// common string 1238.
TEST(Help, NoRootAndNoManualShowsBox1238) {
  UseRepositoryBundles();
  SetDocs(L"", L"");
  Recorder r;
  EXPECT_EQ(ShowHelpTopic(702), 0);
  EXPECT_TRUE(r.opened.empty());
  EXPECT_EQ(r.boxes, std::vector<std::wstring>{CommonText(1238)});
  EXPECT_EQ(r.types, std::vector<UINT>{MB_OK});
}

// The manual open returns 2, a failure. Common string 1239 is then shown with an exclamation icon,
// yet the return is still 1.
TEST(Help, ManualThatCannotOpenShowsBox1239) {
  UseRepositoryBundles();
  std::wstring manual = amwin::FromUtf8(Root() + "/manual.pdf");
  SetDocs(L"", manual);
  Recorder r;
  r.result = 2;
  EXPECT_EQ(ShowHelpTopic(702), 1);
  EXPECT_EQ(r.opened, std::vector<std::wstring>{manual});
  EXPECT_EQ(r.boxes, std::vector<std::wstring>{CommonText(1239)});
  EXPECT_EQ(r.types, std::vector<UINT>{MB_ICONEXCLAMATION});
}

// A page the shell cannot open falls back to the manual, which here cannot open either: box 1239.
TEST(Help, APageThatCannotOpenFallsBackToTheManual) {
  UseRepositoryBundles();
  std::wstring root = HelpFolder(kMap);
  std::wstring manual = amwin::FromUtf8(Root() + "/manual.pdf");
  SetDocs(root, manual);
  Recorder r;
  // 32 is a failure, so the page open is followed by a manual open, in that order, and both fail.
  r.result = 32;
  EXPECT_EQ(ShowHelpTopic(702), 1);
  EXPECT_EQ(r.opened, (std::vector<std::wstring>{root + L"/receive/general.htm", manual}));
  EXPECT_EQ(r.boxes, std::vector<std::wstring>{CommonText(1239)});
}

// Writes a strings table whose ids equal the text length, so each id names a string of that many x
// characters.
TEST(CommonStrings, LoadStringToCStringGrowsByWholeBlocks) {
  std::string folder = Root() + "/bundles/Strings_res";
  std::string command = "mkdir -p '" + folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const int lengths[] = {1, 253, 254, 255, 256, 510, 511, 1000};
  {
    std::ofstream table(folder + "/strings.txt");
    for (int n : lengths) table << n << " " << std::string(static_cast<size_t>(n), 'x') << "\n";
  }
  HMODULE module = amres::LoadBundle(L"Strings_res.dll", Root() + "/bundles");
  ASSERT_NE(module, nullptr);
  struct Case {
    int length;
    int capacity;
  };
  // Capacity is the smallest multiple of 256 that holds the length plus 2. For example, 254 + 2 =
  // 256 fits in 256, 255 + 2 = 257 needs 512, and 511 + 2 = 513 needs 768.
  const Case cases[] = {{1, 256}, {253, 256}, {254, 256}, {255, 512}, {256, 512}, {510, 512}, {511, 768}, {1000, 1024}};
  for (const Case& c : cases) {
    int capacity = 0;
    CString text = LoadStringToCString(module, static_cast<UINT>(c.length), &capacity);
    EXPECT_EQ(text.GetLength(), c.length);
    EXPECT_EQ(capacity, c.capacity) << c.length;
  }
  int capacity = 0;
  EXPECT_TRUE(LoadStringToCString(module, 4242, &capacity).IsEmpty());
  // A missing id still reports one 256-unit block.
  EXPECT_EQ(capacity, 256);
  wchar_t small[4] = {L'z', L'z', L'z', 0};
  // LoadStringOrEmpty returns 0 for a missing id and leaves an empty string in the buffer.
  EXPECT_EQ(LoadStringOrEmpty(module, 4242, small, 4), 0);
  EXPECT_EQ(small[0], L'\0');
  wchar_t expected[96];
  // The failure text embeds the module handle in eight hex digits, so the expectation is formatted
  // from the handle actually loaded.
  swprintf(expected, 96, L"**amLoadCommonString failed, module: 0x%08x id: 4242 **",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
  EXPECT_EQ(std::wstring(amLoadCommonString(4242, module).GetString()), expected);
  UseRepositoryBundles();
  // Without a module the failure text shows a zero handle. An existing id such as 1238 is still
  // found in the common bundle that UseRepositoryBundles makes available.
  EXPECT_EQ(std::wstring(amLoadCommonString(4242).GetString()), L"**amLoadCommonString failed, module: 0x00000000 id: 4242 **");
  EXPECT_EQ(std::wstring(amLoadCommonString(1238).GetString()), CommonText(1238));
}

}  // namespace
