// The database steps on the embedded SQLite stores: no data source in odbc.ini, no login (amsql runs with
// -E), no configuration (the log database keeps its default name); versions read back with sqlite3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Tools/hotfix_setup/tests/HotfixDatabaseFixture.h"
#include "platform/win/InstallRoot.h"

namespace {

using hotfixtest::Capture;
using hotfixtest::Result;
using hotfixtest::DatabaseRun;
using hotfixtest::kDatabases;
using hotfixtest::Shell;

class SqliteRun : public DatabaseRun {
 protected:
  void SetUp() override {
    unsetenv("ODBCINI");
    unsetenv("ODBCSYSINI");
    DatabaseRun::SetUp();
    RegistryKey product(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter");
    if (product.open(KEY_ALL_ACCESS)) product.deleteSubKey(L"SqlUser");
    for (const auto& db : kDatabases) {
      const std::string file = amwin::RootFolder("data") + "/" + db[0] + ".sqlite";
      unlink(file.c_str());
      Shell("sqlite3 '" + file + "' \"CREATE TABLE am_version (v text); INSERT INTO am_version VALUES ('7.3.4');"
            " CREATE VIEW " + db[1] + " AS SELECT v FROM am_version;\"");
    }
  }
  std::string Version(const char* database) override {
    return Capture("sqlite3 '" + amwin::RootFolder("data") + "/" + database + ".sqlite' 'SELECT v FROM am_version'")
        .out;
  }
};

TEST_F(SqliteRun, InstallsAndRollsBack) {
  RoundTrip("sqlite");
  EXPECT_NE(Log().find("\"amsql\" -l 30  -i \"" + pkg +
                       "/ORDALog.sqlite.73HF4.73HF5.sql\" -D ORDALog  -o ORDALog.log  : Run ok.\r\n"),
            std::string::npos)
      << Log();
}

TEST_F(SqliteRun, AFailingThirdScriptLeavesTheOldVersions) { FailingThirdScriptIsUndone(); }

TEST_F(SqliteRun, AFailedPatchIsUndone) {
  // The patch copies the scripts into the installation, then finds no registered log script name.
  RegistryKey install(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install");
  ASSERT_TRUE(install.open(KEY_ALL_ACCESS) && install.deleteValue(L"NewOrdaLog.sql"));
  Snapshot("before");
  const Result r = Setup("--install --yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Install: Failed to patch DB. \n"), std::string::npos) << r.out;
  EXPECT_EQ(Versions(), Same("7.3.4\n"));
  ExpectTreeAsIn("before");
  EXPECT_TRUE(Exists(backup + "/conf/app.ini"));  // a stopped install leaves its backup
  EXPECT_TRUE(ServiceRunning());
  EXPECT_NE(Log().find("Read registry entry failed.\r\n"), std::string::npos) << Log();
}

}  // namespace
