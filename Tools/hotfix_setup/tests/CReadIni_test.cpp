// The package description reader against real files: private-profile rules, "${name}" expansion,
// registry references, the numbered key families and the three file encodings.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/CReadIni.h"
#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/TempFolder.h"

namespace {

// Registry file header for the key that the Key variable in kVariables names, so registry
// references in the table resolve against the values SetUp imports under it.
const char kHotfixKey[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix27]\n";

std::wstring W(const std::string& utf8) { return amwin::FromUtf8(utf8); }

using hotfixtest::Shell;

// The package folder as the reader wants it (ending with '/').
std::wstring Folder(const harness::TempFolder& dir) { return W(dir.Path() + "/"); }

// The reader's log as UTF-8 text; each of its lines ends with "\r\n", which the log checks below
// rely on.
std::string ReadLogAsUtf8(const harness::TempFolder& dir) { return hotfixtest::ReadLogAsUtf8(dir.Path()); }

// One rule per line. The second A under [other] shows that only the variable section is read. The
// line starting with ';' is a comment, not a key. Self, Later and Defined expose the one-pass,
// top-down expansion.
const char kVariables[] =
    "[Variable]\n"
    "A=C:\\P\n"
    "Path=${A}\\x\n"
    "Open=${A}\\x${B\n"
    "Unknown=${Nope}\\y\n"
    "Self=${Self}z\n"
    "Again=${Self}\n"
    "Later=${Defined}\n"
    "Defined=yes\n"
    "Chain=${Path}-${A}\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Inner=a\"b\"\n"
    "  Blank  =   trimmed   \n"
    "Title=First\n"
    "TITLE=Second\n"
    "HotfixVersion=12\n"
    "DBChanged=3abc\n"
    "Here=${CurrentPath}files\n"
    "Root=HKEY_LOCAL_MACHINE\n"
    "Key=SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix27\n"
    "LastHotfixVersion=${Root}\\${Key}:LastHotfixVersion\n"
    "PreviousHotfixVersion=HKEY_LOCAL_MACHINE\\${Key}:PreviousHotfixVersion\n"
    "RegDir=${Root}\\${Key}:Dir\n"
    "RegMissing=${Root}\\${Key}:NoSuchValue\n"
    "RegNoKey=${Root}\\SOFTWARE\\NoSuchKey27:Dir\n"
    "RegBadRoot=HKEY_NOWHERE\\${Key}:Dir\n"
    "RegNoColon=HKEY_LOCAL_MACHINE\\SOFTWARE\n"
    "; a comment=not a variable\n"
    "[other]\n"
    "A=not this one\n";

// The registry import and the package file are redone before each test. The key gets
// PreviousHotfixVersion 4 and Dir, but no LastHotfixVersion and no NoSuchValue.
class ReadIniVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion failing in SetUp ends the test before its body runs, so no case reads a
    // registry that was left half imported.
    ASSERT_EQ(amwin::RegImportText(std::string("Windows Registry Editor Version 5.00\n\n") + kHotfixKey +
                                   "\"PreviousHotfixVersion\"=dword:00000004\n\"Dir\"=\"/opt/amgate\"\n"),
              static_cast<LONG>(ERROR_SUCCESS));
    harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat", kVariables);
  }
  harness::TempFolder dir{"readini"};
};

TEST_F(ReadIniVariables, ExpandsAsTheTableSays) {
  // The log lives in the package folder. The reader writes an "Unknown variable." line there for
  // each reference it cannot resolve.
  HotfixLog log(dir.Path());
  CReadIni ini(Folder(dir), &log);
  struct Case {
    const wchar_t* name;
    std::wstring expected;
  };
  // Each name is wrapped as ${name}, so a case runs the stored value through expansion, registry
  // lookups included. Variables are expanded as their line is read. Path becomes C:\P\x because A
  // is above it. Chain then becomes "C:\P\x" + "-" + "C:\P".
  const Case cases[] = {
      {L"Path", L"C:\\P\\x"},
      {L"Open", L"C:\\P\\x${B"},  // unclosed brace: the rest stays as written
      {L"Unknown", L"${Nope}\\y"},
      {L"Self", L"${Self}z"},
      {L"Again", L"${Self}z"},  // substituted text is not scanned again
      {L"Later", L"${Defined}"},  // only variables above are known
      {L"Chain", L"C:\\P\\x-C:\\P"},
      {L"Quoted", L"  spaced  "},
      {L"Single", L"x"},
      {L"Inner", L"a\"b\""},
      {L"Blank", L"trimmed"},
      {L"TITLE", L"First"},  // first key of a name wins, whatever its case
      {L"Here", Folder(dir) + L"files"},
      {L"LastHotfixVersion", L"0"},
      {L"PreviousHotfixVersion", L"4"},
      {L"RegDir", L"/opt/amgate"},
      {L"RegMissing", L""},
      {L"RegNoKey", L""},
      {L"RegBadRoot", L""},
      {L"RegNoColon", L"HKEY_LOCAL_MACHINE\\SOFTWARE"},  // a malformed reference stays
  };
  for (const Case& c : cases) {
    // Example: "${Again}" becomes Again's stored text "${Self}z". That text came from Self, which
    // was unknown when its own line was read, and substituted text is not expanded again.
    std::wstring value = L"${" + std::wstring(c.name) + L"}";
    ini.ExpandValue(value);
    EXPECT_EQ(value, c.expected) << amwin::ToUtf8(c.name);
  }
  std::wstring text;
  // TITLE=Second is ignored because Title was met first, so the getter returns First.
  EXPECT_TRUE(ini.GetTitle(text));
  EXPECT_EQ(text, L"First");
  EXPECT_EQ(ini.GetHotfixVersion(), 12);
  EXPECT_EQ(ini.GetLastHotfixVersion(), 0);
  EXPECT_EQ(ini.GetPreviousHotfixVersion(), 4);
  // "3abc" counts as 3, from its leading digits.
  EXPECT_EQ(ini.GetDBChanged(), 3);
  // kVariables has no InstallPath, so the getter reports failure.
  EXPECT_FALSE(ini.GetInstallPath(text));
  // Lines starting with ';' never become variables, so this reference stays as written.
  std::wstring comment = L"${; a comment}";
  ini.ExpandValue(comment);
  EXPECT_EQ(comment, L"${; a comment}");

  const std::string logText = ReadLogAsUtf8(dir);
  // Self and Defined are logged as unknown too: each was referenced before its own line had been
  // read.
  for (const char* name : {"Nope", "Self", "Defined"}) {
    EXPECT_NE(logText.find(std::string("Unknown variable. : ") + name + "\r\n"), std::string::npos) << name;
  }
}

TEST_F(ReadIniVariables, ExpansionFailuresReportMinusOne) {
  // A null log is accepted; failures are then only returned, not written.
  CReadIni ini(Folder(dir), nullptr);
  struct Case {
    std::wstring value;
    int result;
    std::wstring expected;
  };
  // ExpandValue returns -1 when any part stays unresolved, but it still keeps whatever did
  // resolve: "${A}\x${B" becomes "C:\P\x${B". A bare root or a reference without a colon is left
  // unchanged. A reference to a missing key empties the value. Text without "${" passes through
  // with 0.
  const Case cases[] = {
      {L"${A}\\x${B", -1, L"C:\\P\\x${B"},
      {L"${A", -1, L"${A"},
      {L"HKEY_LOCAL_MACHINE", -1, L"HKEY_LOCAL_MACHINE"},
      {L"${RegNoColon}", -1, L"HKEY_LOCAL_MACHINE\\SOFTWARE"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\NoSuchKey27:Dir", -1, L""},
      {L"${Key}", 0, L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Hotfix27"},
      {L"HKEY_LOCAL_MACHINE\\${Key}:LastHotfixVersion", 0, L"0"},
      {L"plain }{ text", 0, L"plain }{ text"},
  };
  for (const Case& c : cases) {
    std::wstring value = c.value;
    EXPECT_EQ(ini.ExpandValue(value), c.result) << amwin::ToUtf8(c.value);
    EXPECT_EQ(value, c.expected) << amwin::ToUtf8(c.value);
  }
}

// With no hotfix_setup.dat, construction still succeeds. CurrentPath comes from the folder
// argument, the other getters fail or give 0, and every list stays empty.
TEST(ReadIniFile, MissingFileHoldsOnlyCurrentPath) {
  harness::TempFolder dir("readini");
  CReadIni ini(Folder(dir), nullptr);
  std::wstring text;
  EXPECT_TRUE(ini.GetCurrentPath(text));
  EXPECT_EQ(text, Folder(dir));
  EXPECT_FALSE(ini.GetTitle(text));
  EXPECT_FALSE(ini.GetBackupFolder(text));
  EXPECT_EQ(ini.GetHotfixVersion(), 0);
  CSourceLists lists;
  ini.ReadSource(lists, TRUE);
  EXPECT_TRUE(lists.m_files.empty() && lists.m_replacedFolders.empty() && lists.m_backupFolders.empty());
  CPrerequisite pre;
  ini.ReadPrerequisite(pre);
  EXPECT_EQ(pre.m_nMajorVersion, 0);
  EXPECT_TRUE(pre.m_commands.empty());
}

// Redefining CurrentPath only affects lines after it. Old was expanded earlier and keeps the real
// folder, while New gets "/elsewhere/x".
TEST(ReadIniFile, CurrentPathCanBeReplaced) {
  harness::TempFolder dir("readini");
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat",
                         "[variable]\nOld=${CurrentPath}\nCurrentPath=/elsewhere/\nNew=${CurrentPath}x\n");
  CReadIni ini(Folder(dir), nullptr);
  std::wstring text;
  ASSERT_TRUE(ini.GetCurrentPath(text));
  EXPECT_EQ(text, L"/elsewhere/");
  std::wstring value = L"${Old}|${New}";
  ini.ExpandValue(value);
  EXPECT_EQ(value, Folder(dir) + L"|/elsewhere/x");
}

// Stored values are cut to 259 characters. The cut applies after expansion too: Half is 200
// characters and Twice is 200 + 200 = 400, then cut to 259. Commands in [final] follow the same
// limit.
TEST(ReadIniFile, ValuesKeep259Characters) {
  harness::TempFolder dir("readini");
  const std::string longText(300, 'v');
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat",
                         "[variable]\nLong=" + longText + "\nHalf=" + std::string(200, 'h') +
                             "\nTwice=${Half}${Half}\n[final]\ncmd0=" + longText + "\n");
  CReadIni ini(Folder(dir), nullptr);
  std::wstring value = L"${Long}";
  ini.ExpandValue(value);
  EXPECT_EQ(value, std::wstring(259, L'v'));
  value = L"${Twice}";
  ini.ExpandValue(value);
  EXPECT_EQ(value, std::wstring(259, L'h'));  // the expanded text is cut as well
  StringList final;
  ini.ReadFinal(final);
  ASSERT_EQ(final.size(), 1u);
  EXPECT_EQ(final[0], std::wstring(259, L'v'));
}

// Key names match in any case ("minorversion", "FILE3") and values are trimmed (" 3 ").
// Prerequisite commands keep duplicates. In the install section DelFolderName is not read, while
// in the rollback section it fills the first folder list and RemoveFolder fills the second.
const char kSections[] =
    "[variable]\n"
    "InstallPath=/opt/amgate\n"
    "[prerequisite]\n"
    "MajorVersion=7\n"
    "minorversion= 3 \n"
    "VersionFile=${InstallPath}\\bin\\ORDARCV\n"
    "cmd0=amsc stop ORDARCV\n"
    "cmd1=amsc stop ORDARCV\n"
    "terminate0=ORDAWADM\n"
    "[source]\n"
    "file0=Bin\\A.txt\n"
    "file1=bin\\a.txt\n"
    "file2=lib\\x.so\n"
    "FILE3=lib\\x.so\n"
    "file4=LIB\\X.SO\n"
    "serverfile0=srv\\s.bin\n"
    "serverfile1=lib\\x.so\n"
    "movfolder0=web\n"
    "servermovfolder0=admin\n"
    "backupfolder0=conf\n"
    "serverbackupfolder0=data\n"
    "[final_install_on_success]\n"
    "cmd0=amsc start ORDARCV\n"
    "RemoveFolder0=old\n"
    "DelFolderName0=not read here\n"
    "[final_rollback_on_success]\n"
    "cmd0=amreg delete x\n"
    "DelFolderName0=web\n"
    "RemoveFolder0=new\n"
    "RemoveFolder1=newer\n";

TEST(ReadIniSections, FillTheRecordsInOrder) {
  harness::TempFolder dir("readini");
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat", kSections);
  CReadIni ini(Folder(dir), nullptr);

  CPrerequisite pre;
  ini.ReadPrerequisite(pre);
  EXPECT_EQ(pre.m_nMajorVersion, 7);
  EXPECT_EQ(pre.m_nMinorVersion, 3);
  EXPECT_EQ(pre.m_strVersionFile, L"/opt/amgate\\bin\\ORDARCV");
  EXPECT_EQ(pre.m_commands, (StringList{L"amsc stop ORDARCV", L"amsc stop ORDARCV"}));
  EXPECT_EQ(pre.m_terminate, StringList{L"ORDAWADM"});

  struct Case {
    BOOL server;
    StringList files, replaced, backup;
  };
  // A later file entry is dropped when its lower-cased form equals an earlier entry as written. So
  // FILE3 and LIB\X.SO go, as does serverfile1, but bin\a.txt stays after Bin\A.txt. The lists
  // come out in byte order: admin precedes web although web is read first.
  const Case cases[] = {
      {FALSE, {L"Bin\\A.txt", L"bin\\a.txt", L"lib\\x.so"}, {L"web"}, {L"conf"}},
      {TRUE, {L"Bin\\A.txt", L"bin\\a.txt", L"lib\\x.so", L"srv\\s.bin"}, {L"admin", L"web"}, {L"conf", L"data"}},
  };
  for (const Case& c : cases) {
    CSourceLists lists;
    ini.ReadSource(lists, c.server);
    EXPECT_EQ(lists.m_files, c.files) << c.server;
    EXPECT_EQ(lists.m_replacedFolders, c.replaced) << c.server;
    EXPECT_EQ(lists.m_backupFolders, c.backup) << c.server;
  }

  COnSuccessLists install;
  ini.ReadInstallOnSuccess(install);
  EXPECT_EQ(install.m_commands, StringList{L"amsc start ORDARCV"});
  EXPECT_EQ(install.m_firstFolders, StringList{L"old"});
  EXPECT_TRUE(install.m_secondFolders.empty());
  COnSuccessLists rollback;
  ini.ReadRollbackOnSuccess(rollback);
  EXPECT_EQ(rollback.m_commands, StringList{L"amreg delete x"});
  EXPECT_EQ(rollback.m_firstFolders, StringList{L"web"});
  EXPECT_EQ(rollback.m_secondFolders, (StringList{L"new", L"newer"}));
}

// Numbered keys are read from 0 until the first missing or empty one. file1 with no file0 gives
// nothing, and the empty cmd1 ends the prerequisite commands after "first". [final] holds cmd0 to
// cmd101, but reading stops after cmd100, giving 101 entries.
TEST(ReadIniSections, FamiliesStopAtTheFirstGapAndAtHundred) {
  harness::TempFolder dir("readini");
  std::string text = "[source]\nfile1=late.txt\n[final]\n";
  for (int i = 0; i <= 101; ++i) text += "cmd" + std::to_string(i) + "=run " + std::to_string(i) + "\n";
  text += "[prerequisite]\ncmd0=first\ncmd1=\ncmd2=after gap\n";
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat", text);
  CReadIni ini(Folder(dir), nullptr);
  CSourceLists lists;
  ini.ReadSource(lists, TRUE);
  EXPECT_TRUE(lists.m_files.empty());
  StringList final;
  ini.ReadFinal(final);
  ASSERT_EQ(final.size(), 101u);
  EXPECT_EQ(final.back(), L"run 100");
  CPrerequisite pre;
  ini.ReadPrerequisite(pre);
  EXPECT_EQ(pre.m_commands, StringList{L"first"});
}

// A host that sets no locale: key names and file entries beyond ASCII match in either case (the first key of a
// name wins), and blanks beyond ASCII around a key or a value are trimmed all the same.
TEST(ReadIniSections, NamesBeyondAsciiMatchInTheCLocale) {
  // The C locale is set for this test's scope; the reader's case matching and trimming beyond
  // ASCII must not depend on the host's locale.
  const harness::ScopedLocale cLocale;
  ASSERT_TRUE(cLocale.Set());
  harness::TempFolder dir("readini");
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat",
                         "\xEF\xBB\xBF[Variable]\nSchl\xC3\xBCssel=eins\nSCHL\xC3\x9CSSEL=zwei\n"
                         "\xE2\x80\x83Rand\xE2\x80\x83=\xE3\x80\x80mitte\xE3\x80\x80\n"
                         "[source]\nfile0=\xC3\xA4rger.dll\nfile1=\xC3\x84RGER.DLL\n"
                         "file2=\xC3\x96l.dll\nfile3=\xC3\xB6l.dll\n");
  CReadIni ini(Folder(dir), nullptr);
  struct Case {
    const wchar_t* text;
    const wchar_t* expanded;
  };
  // Both spellings of the key reach the first one's value. Rand is found, and its value is found,
  // only because the blanks beyond ASCII around them are trimmed.
  const Case cases[] = {
      {L"${SCHL\u00dcSSEL}", L"eins"},
      {L"${Schl\u00fcssel}", L"eins"},
      {L"${Rand}", L"mitte"},
  };
  for (const Case& c : cases) {
    std::wstring value = c.text;
    ini.ExpandValue(value);
    EXPECT_EQ(value, c.expanded) << amwin::ToUtf8(c.text);
  }
  CSourceLists lists;
  ini.ReadSource(lists, FALSE);
  // The same rule as in FillTheRecordsInOrder, applied beyond ASCII: the capitalised copy after
  // the lower-case entry is dropped, but the lower-case entry after a capitalised one is kept.
  EXPECT_EQ(lists.m_files, (StringList{L"\u00e4rger.dll", L"\u00d6l.dll", L"\u00f6l.dll"}))
      << "a lower-case entry is kept once; one with capitals first keeps the other as well";
}

// One text, written in four encodings, must read identically. The WelcomeText expected value also
// shows ${Title} expanding to the decoded title.
TEST(ReadIniEncodings, Utf16Utf8AndCp1252FilesReadAlike) {
  const std::string text =
      "[variable]\r\nTitle=Mise \xC3\xA0 jour f\xC3\xBCr QEL \xE2\x82\xAC\r\nWelcomeText=${Title}!\r\n";
  struct Case {
    const char* name;
    std::string command;  // makes hotfix_setup.dat from plain.txt
  };
  const Case cases[] = {
      {"UTF-16 with mark", "iconv -f UTF-8 -t UTF-16 plain.txt > hotfix_setup.dat"},
      {"UTF-16LE without mark", "iconv -f UTF-8 -t UTF-16LE plain.txt > hotfix_setup.dat"},
      {"UTF-8 with mark", "printf '\\357\\273\\277' > hotfix_setup.dat && cat plain.txt >> hotfix_setup.dat"},
      {"CP1252", "iconv -f UTF-8 -t CP1252 plain.txt > hotfix_setup.dat"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so no case reads a file another case left behind.
    harness::TempFolder dir("readini");
    harness::WriteTextFile(dir.Path() + "/plain.txt", text);
    Shell("cd '" + dir.Path() + "' && " + c.command);
    // Confirms that iconv's plain UTF-16 output starts with the little-endian byte-order mark, so
    // this case really tests the marked form.
    if (std::string(c.name).rfind("UTF-16 with", 0) == 0) {
      ASSERT_EQ(harness::ReadTextFile(dir.Path() + "/hotfix_setup.dat").substr(0, 2), "\xFF\xFE");
    }
    CReadIni ini(Folder(dir), nullptr);
    std::wstring value;
    EXPECT_TRUE(ini.GetWelcomeText(value)) << c.name;
    EXPECT_EQ(value, L"Mise \u00e0 jour f\u00fcr QEL \u20ac!") << c.name;
  }
}

}  // namespace
