// The database package fixture: the package fixture with the administration program in the installation
// (so the runs take their database steps), a Database folder the patch fills, the registered log script name
// and a generator that writes every script the runs ask for. Subclasses set up the four databases and read
// their versions back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Tools/hotfix_setup/tests/HotfixPackageFixture.h"
#include "family/qelplatform/RegistryKey.h"

namespace hotfixtest {

inline const char* const kDatabases[][2] = {{"ORDAConfig", "am_GetConfigDBVersion"},
                                     {"ORDADashboard", "am_GetDashboardDBVersion"},
                                     {"ORDAFriendlyName", "am_GetFriendlyDBVersion"},
                                     {"ORDALog", "am_GetLogDBVersion"}};

// Upgrade FROM->TO, rollback TO->STD and STD->HFk for every k up to TO; with fail_third beside it the
// third database's upgrade changes its version and then fails.
inline constexpr char kGenerator[] =
    "#!/bin/sh\n"
    "num() { case \"$1\" in *STD) echo 0;; *) echo \"${1##*HF}\";; esac; }\n"
    "dir=$(dirname \"$0\"); from=$1; to=$2; v=$3; t=$(num \"$to\")\n"
    "ver() { echo \"UPDATE am_version SET v = '7.3.$1';\"; }\n"
    "for db in ORDAConfig ORDADashboard ORDAFriendlyName ORDALog; do\n"
    "  ver \"$t\" > \"$dir/$db.$v.$from.$to.sql\"\n"
    "  if [ -e \"$dir/fail_third\" ] && [ $db = ORDAFriendlyName ]; then\n"
    "    echo 'UPDATE no_such_table SET x = 1;' >> \"$dir/$db.$v.$from.$to.sql\"\n"
    "  fi\n"
    "  ver 0 > \"$dir/$db.$v.$to.73STD.sql\"\n"
    "  k=1; while [ $k -le $t ]; do ver $k > \"$dir/$db.$v.73STD.73HF$k.sql\"; k=$((k+1)); done\n"
    "done\n";

class DatabaseRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    Shell("touch '" + inst + "/ORDAWADM.EXE' && mkdir '" + inst + "/Database' && echo old > '" + inst +
          "/Database/ORDALog.2005.NEW.sql'");
    harness::WriteTextFile(pkg + "/DBScriptGenerator.exe", kGenerator);
    Shell("chmod 755 '" + pkg + "/DBScriptGenerator.exe'");
    WriteDat(5, "", 1);
    RegistryKey install(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install");
    ASSERT_TRUE(install.open(KEY_ALL_ACCESS, true));
    ASSERT_TRUE(install.setStringValue(L"NewOrdaLog.sql", L"Database/ORDALog.2005.NEW.sql"));
  }
  std::string NewOrdaLog() {
    RegistryKey install(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install");
    return install.open() ? amwin::ToUtf8(install.getStringValue(L"NewOrdaLog.sql")) : "";
  }
  virtual std::string Version(const char* database) = 0;
  std::string Versions() {
    std::string all;
    for (const auto& db : kDatabases) all += Version(db[0]);
    return all;
  }
  std::string Same(const char* version) { return std::string(version) + version + version + version; }

  // Install, check, roll back, check; kind is the V of the script names.
  void RoundTrip(const std::string& kind) {
    Snapshot("before");
    const Result installed = Setup("--install --yes");
    ASSERT_EQ(installed.code, 0) << installed.out << Log();
    EXPECT_EQ(Versions(), Same("7.3.5\n"));
    EXPECT_EQ(NewOrdaLog(), "Database/ORDALog." + kind + ".NEW.sql");
    EXPECT_EQ(harness::ReadTextFile(inst + "/Database/ORDAConfig." + kind + ".73HF4.73HF5.sql"),
              "UPDATE am_version SET v = '7.3.5';\n");
    EXPECT_NE(Log().find("\"" + pkg + "/DBScriptGenerator.exe\" 73HF4 73HF5 " + kind + " : Run ok.\r\n"),
              std::string::npos)
        << Log();
    const Result rolledBack = Setup("--rollback --yes");
    ASSERT_EQ(rolledBack.code, 0) << rolledBack.out << Log();
    EXPECT_EQ(Versions(), Same("7.3.4\n"));
    ExpectTreeAsIn("before");
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(ServiceRunning());
  }

  void FailingThirdScriptIsUndone() {
    Shell("touch '" + pkg + "/fail_third'");
    Snapshot("before");
    const Result r = Setup("--install --yes");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Install: Failed to install DB. \n"), std::string::npos) << r.out;
    EXPECT_EQ(Versions(), Same("7.3.4\n"));
    ExpectTreeAsIn("before");
    EXPECT_TRUE(Exists(backup + "/conf/app.ini"));  // a stopped install leaves its backup
    EXPECT_TRUE(ServiceRunning());
    const std::string log = Log();
    EXPECT_NE(log.find("Run DB scripts failed.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Rollback DB ok.\r\n"), std::string::npos) << log;
  }
};

}  // namespace hotfixtest
