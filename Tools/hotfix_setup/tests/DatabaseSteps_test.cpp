// The database steps' names and command lines: version labels, the generator's arguments, the script lists
// of an install and of a rollback (with and without a previous hotfix) and the database part of a script's
// command, against the embedded store of this test's installation root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/CReadIni.h"
#include "Tools/hotfix_setup/HotfixDBSteps.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "family/propstore/DataManager.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

std::wstring W(const std::string& text) { return amwin::FromUtf8(text); }

class TestRun : public CBaseThreadHF {
 public:
  explicit TestRun(const std::string& logFolder) : CBaseThreadHF(logFolder) {}
  int Run() override { return 0; }
};

// A package folder that names only the version prerequisite, read as the database steps read it.
std::wstring WithPrerequisite(const harness::TempFolder& dir) {
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat", "[prerequisite]\nMajorVersion=7\nMinorVersion=3\n");
  return W(dir.Path() + "/");
}

struct Package {
  explicit Package(const char* name) : dir(name), ini(WithPrerequisite(dir), nullptr) { ini.ReadPrerequisite(prerequisite); }
  harness::TempFolder dir;
  CReadIni ini;
  CPrerequisite prerequisite;
};

struct Numbers {
  int hotfix, last, previous;
};

struct Names {
  std::wstring generator;
  StringList upgrade;
  StringList rollback;
};

Names NamesFor(const harness::TempFolder& dir, Numbers n) {
  harness::WriteTextFile(dir.Path() + "/hotfix_setup.dat",
                         "[variable]\nHotfixVersion=" + std::to_string(n.hotfix) + "\nLastHotfixVersion=" +
                             std::to_string(n.last) + "\nPreviousHotfixVersion=" + std::to_string(n.previous) +
                             "\n[prerequisite]\nMajorVersion=7\nMinorVersion=3\n");
  const CReadIni ini(W(dir.Path() + "/"), nullptr);
  CPrerequisite prerequisite;
  ini.ReadPrerequisite(prerequisite);
  TestRun run(dir.Path());
  HotfixDBSteps steps(run, ini, prerequisite, L"/opt/amgate");
  Names names;
  steps.GenerateDBScripts(names.generator);
  steps.GetDBScriptNames(names.upgrade, names.rollback);
  EXPECT_EQ(steps.Label(0), L"73STD");
  EXPECT_EQ(steps.Label(12), L"73HF12");
  return names;
}

TEST(DatabaseSteps, ScriptNamesOfInstallAndRollback) {
  harness::TempFolder dir("hfdbnames");
  const std::wstring p = W(dir.Path() + "/");
  // Install of 5 over 4, no hotfix before that: four upgrades, four rollbacks to the standard version.
  Names install = NamesFor(dir, {5, 4, 0});
  EXPECT_EQ(install.generator, L"\"" + p + L"DBScriptGenerator.exe\" 73HF4 73HF5 sqlite");
  EXPECT_EQ(install.upgrade, (StringList{p + L"ORDAConfig.sqlite.73HF4.73HF5.sql", p + L"ORDADashboard.sqlite.73HF4.73HF5.sql",
                                         p + L"ORDAFriendlyName.sqlite.73HF4.73HF5.sql",
                                         p + L"ORDALog.sqlite.73HF4.73HF5.sql"}));
  EXPECT_EQ(install.rollback, (StringList{p + L"ORDAConfig.sqlite.73HF5.73STD.sql", p + L"ORDADashboard.sqlite.73HF5.73STD.sql",
                                          p + L"ORDAFriendlyName.sqlite.73HF5.73STD.sql",
                                          p + L"ORDALog.sqlite.73HF5.73STD.sql"}));
  // Rollback of 5 (installed last) back to 3: the names start from the previous hotfix, and the rollback
  // climbs back up to it from the standard version.
  Names rollback = NamesFor(dir, {5, 5, 3});
  EXPECT_EQ(rollback.generator, L"\"" + p + L"DBScriptGenerator.exe\" 73HF3 73HF5 sqlite");
  EXPECT_EQ(rollback.upgrade[0], p + L"ORDAConfig.sqlite.73HF3.73HF5.sql");
  ASSERT_EQ(rollback.rollback.size(), 8u);
  EXPECT_EQ(rollback.rollback[3], p + L"ORDALog.sqlite.73HF5.73STD.sql");
  EXPECT_EQ(rollback.rollback[4], p + L"ORDAConfig.sqlite.73STD.73HF3.sql");
  EXPECT_EQ(rollback.rollback[7], p + L"ORDALog.sqlite.73STD.73HF3.sql");
}

TEST(DatabaseSteps, TheDatabasePartComesFromTheScriptName) {
  const Package package("hfdbrun");
  const harness::TempFolder& dir = package.dir;
  const CReadIni& ini = package.ini;
  const CPrerequisite& prerequisite = package.prerequisite;
  const std::string path = std::getenv("PATH");
  {
    TestRun run(dir.Path());
    HotfixDBSteps steps(run, ini, prerequisite, L"/opt/amgate");
    int done = -1;
    // No amsql on this PATH: each script fails to start, and the log shows its command line.
    setenv("PATH", dir.Path().c_str(), 1);
    EXPECT_EQ(steps.RunDBScripts({W(dir.Path() + "/ORDADashboard.sqlite.73STD.73HF1.sql")}, done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(steps.RunDBScripts({W(dir.Path() + "/custom.sql")}, done), 0);
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()),
            "Failed to run command : \"amsql\" -l 30  -i \"" + dir.Path() +
                "/ORDADashboard.sqlite.73STD.73HF1.sql\" -D ORDADashboard  -o ORDADashboard.log \r\n"
                "Failed to run command : \"amsql\" -l 30  -i \"" + dir.Path() + "/custom.sql\"\r\n");
}

// The log database's name comes from the configuration store, which the service account may once have
// written: a name that is not a plain one never reaches amsql's command line, nor a script path that would end
// its quoted argument early.
TEST(DatabaseSteps, ANameOrPathThatCannotStayOneArgumentIsRefused) {
  const Package package("hfdblogname");
  const harness::TempFolder& dir = package.dir;
  const CReadIni& ini = package.ini;
  const CPrerequisite& prerequisite = package.prerequisite;
  // A recording amsql: its arguments, one a line.
  harness::WriteTextFile(dir.Path() + "/amsql", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.Path() + "/args'\n");
  ASSERT_EQ(std::system(("chmod 755 '" + dir.Path() + "/amsql'").c_str()), 0);
  const std::string store = amwin::RootFolder("data") + "/ORDAConfig.sqlite";
  const std::string path = std::getenv("PATH");
  setenv("PATH", (dir.Path() + ":" + path).c_str(), 1);
  const struct {
    const char* logName;
    const char* database;  // what amsql gets after -D; null: amsql is not run
  } cases[] = {{"ORDALog", "ORDALog"},
               {"OtherLog", "OtherLog"},
               {"Journal_d\u00e9j\u00e0-2024", "Journal_d\u00e9j\u00e0-2024"},  // letters beyond ASCII are letters
               {"\u0416\u0443\u0440\u043d\u0430\u043b", "\u0416\u0443\u0440\u043d\u0430\u043b"},
               {"ORDA\u00a0Log", nullptr},  // a no-break space is no letter
               {"ORDALog\u2028x", nullptr},
               {"ORDALog -o /tmp/hf", nullptr},
               {"ORDALog;x", nullptr},
               {"-oORDALog", nullptr}};
  for (const auto& c : cases) {
    harness::WriteTextFile(dir.Path() + "/config.txt", std::string("[ConfigDataMap]\n\"LogObject\" = 71\n\n"
                                                                   "[ConfigData]\nnode 71\n\"LogName\" string \"") +
                                                           c.logName + "\"\n");
    unlink(store.c_str());
    DataManager manager(false);
    ASSERT_TRUE(manager.LoadConfigData(W(dir.Path() + "/config.txt").c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270));
    ASSERT_TRUE(manager.SaveConfigData(L"DSN=ORDAConfig;", L"[ConfigData]"));
    unlink((dir.Path() + "/args").c_str());
    TestRun run(dir.Path());
    HotfixDBSteps steps(run, ini, prerequisite, L"/opt/amgate");
    int done = -1;
    EXPECT_EQ(steps.RunDBScripts({W(dir.Path() + "/ORDALog.sqlite.73STD.73HF1.sql")}, done), c.database ? 1 : 0)
        << c.logName;
    const std::string args = harness::ReadTextFile(dir.Path() + "/args");
    if (c.database) {
      EXPECT_NE(args.find(std::string("-D\n") + c.database + "\n-o\n" + c.database + ".log\n"), std::string::npos)
          << args;
    } else {
      EXPECT_EQ(args, "") << c.logName;
    }
  }
  unlink((dir.Path() + "/args").c_str());
  TestRun run(dir.Path());
  HotfixDBSteps steps(run, ini, prerequisite, L"/opt/amgate");
  int done = -1;
  EXPECT_EQ(steps.RunDBScripts({W(dir.Path() + "/x\" -o \"/tmp/out ORDAConfig.sql")}, done), 0);
  EXPECT_EQ(harness::ReadTextFile(dir.Path() + "/args"), "");
  setenv("PATH", path.c_str(), 1);
  unlink(store.c_str());
}

}  // namespace AM_UNITY_ID
}  // namespace
