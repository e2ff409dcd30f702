// amsql: runs one SQL script against a data source of the gateway as one transaction, as the hotfix packages
// used osql. The options are osql's:
//   amsql [-l SECONDS] -i SCRIPT -D DSN [-U USER | -E] [-o OUTPUT]
// -D names the data source, resolved as the configuration store resolves it (odbc.ini, else the embedded
// store <root>/data/<DSN>.sqlite). The password of -U comes from the environment variable AMSQL_PASSWORD,
// never from the command line (-P is refused: other users can read command lines). PostgreSQL scripts run
// through `psql -v ON_ERROR_STOP=1 --single-transaction`, SQLite scripts through `sqlite3 -bail` inside
// BEGIN/COMMIT; either stops at the first failing statement and leaves the database as it was. -o sends the
// tool's output there. Exit code 0 when the script ran, 1 when it failed, 2 for a wrong command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "family/propstore/OdbcConnection.h"
#include "family/propstore/OdbcSource.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

struct Options {
  std::string timeout = "30";
  std::string script;
  std::string dsn;
  std::string user;
  std::string output;
};

int Usage(const char* why) {
  std::fprintf(stderr, "amsql: %s\nusage: amsql [-l SECONDS] -i SCRIPT -D DSN [-U USER | -E] [-o OUTPUT]\n", why);
  return 2;
}

// Runs argv with the given input on stdin (none when empty) and output in outputPath (inherited when empty).
int RunTool(const std::vector<std::string>& args, const std::string& input, const std::string& outputPath,
            const std::string& password) {
  int inputPipe[2] = {-1, -1};
  if (!input.empty() && pipe(inputPipe) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    if (!input.empty()) {
      dup2(inputPipe[0], 0);
      close(inputPipe[0]);
      close(inputPipe[1]);
    }
    if (!outputPath.empty()) {
      // Run by root on a name in a folder another account may write: a link there is not followed, a FIFO not
      // waited on, and another user's file there not written.
      const int out = amwin::OpenRootsFile(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0) {
        std::fprintf(stderr, "amsql: %s: not written: %s\n", outputPath.c_str(), std::strerror(errno));
        _exit(1);
      }
      dup2(out, 1);
      dup2(out, 2);
    }
    if (!password.empty()) setenv("PGPASSWORD", password.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (!input.empty()) {
    close(inputPipe[0]);
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(inputPipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;  // the tool stopped reading (it bailed out)
      done += static_cast<size_t>(n);
    }
    close(inputPipe[1]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int RunPostgres(const Options& o, const std::string& password) {
  std::string host = DataSourceAttribute(o.dsn, "Servername");
  if (host.empty()) host = DataSourceAttribute(o.dsn, "Server");
  std::string user = o.user.empty() ? DataSourceAttribute(o.dsn, "Username") : o.user;
  std::string secret = o.user.empty() ? DataSourceAttribute(o.dsn, "Password") : password;
  std::vector<std::string> args = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "--single-transaction",
                                   "-d", DataSourceAttribute(o.dsn, "Database"), "-f", o.script};
  if (!host.empty()) args.insert(args.end(), {"-h", host});
  const std::string port = DataSourceAttribute(o.dsn, "Port");
  if (!port.empty()) args.insert(args.end(), {"-p", port});
  if (!user.empty()) args.insert(args.end(), {"-U", user});
  args.push_back("-w");  // never ask for a password on the terminal
  setenv("PGCONNECT_TIMEOUT", o.timeout.c_str(), 1);
  return RunTool(args, "", o.output, secret);
}

int RunSqlite(const Options& o, const std::string& database) {
  std::ifstream in(o.script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "amsql: cannot read %s\n", o.script.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // One transaction: -bail ends at the first error and the open transaction is rolled back when it closes.
  const std::string input = "BEGIN;\n" + text.str() + "\n;COMMIT;\n";
  return RunTool({"sqlite3", "-bail", "-batch", database}, input, o.output, "");
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "-E") continue;
    if (arg == "-P") return Usage("-P is not taken: give the password in AMSQL_PASSWORD");
    std::string* target = arg == "-l" ? &o.timeout : arg == "-i" ? &o.script : arg == "-D" ? &o.dsn
                        : arg == "-U" ? &o.user : arg == "-o" ? &o.output : nullptr;
    if (target == nullptr || !more) return Usage(("unknown option " + arg).c_str());
    *target = argv[++i];
  }
  if (o.script.empty() || o.dsn.empty()) return Usage("-i and -D are needed");
  const char* password = std::getenv("AMSQL_PASSWORD");
  std::string connection;
  CString error;
  if (!ResolveOdbcSource(CString(amwin::FromUtf8("DSN=" + o.dsn + ";").c_str()), connection, error)) {
    std::fprintf(stderr, "amsql: %s\n", amwin::ToUtf8(error.GetStdString()).c_str());
    return 1;
  }
  std::string login = connection;
  if (!o.user.empty()) login += "UID=" + o.user + ";PWD=" + std::string(password != nullptr ? password : "") + ";";
  OdbcConnection db;
  std::string dbms;
  if (!db.Connect(login) || !db.GetDbmsName(dbms)) {
    std::fprintf(stderr, "amsql: cannot connect to %s: %s\n", o.dsn.c_str(), db.LastError().c_str());
    return 1;
  }
  if (dbms.find("PostgreSQL") != std::string::npos) return RunPostgres(o, password != nullptr ? password : "");
  if (dbms.find("SQLite") != std::string::npos) {
    std::string database = ConnectionAttribute(connection, "Database");
    if (database.empty()) database = DataSourceAttribute(o.dsn, "Database");
    return RunSqlite(o, database);
  }
  std::fprintf(stderr, "amsql: %s is %s, which amsql cannot run scripts on\n", o.dsn.c_str(), dbms.c_str());
  return 1;
}
