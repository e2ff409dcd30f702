// A PostgreSQL server of a test's own, on loopback.
#include "tests/harness/PostgresServer.h"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace harness {

namespace {

constexpr const char* kDefaultBin = "/usr/lib/postgresql/15/bin";
constexpr const char* kDriverPaths[] = {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so",
                                        "/usr/lib/aarch64-linux-gnu/odbc/psqlodbca.so", "/usr/lib/odbc/psqlodbca.so"};

}  // namespace

PostgresServer::PostgresServer() {
  const char* bin = std::getenv("AM_PG_BIN");
  m_bin = bin != nullptr && *bin != '\0' ? bin : kDefaultBin;
  // Per-process superuser password, e.g. PID 4242 gives "harness-4242"; Start hands it to initdb
  // through the password file, and RunSql passes it as PGPASSWORD.
  m_superPassword = "harness-" + std::to_string(::getpid());
}

PostgresServer::~PostgresServer() { Stop(); }

// Builds the tool's full path under m_bin and checks that it is executable at call time, so a
// missing tool throws with its path; RunSql calls this for psql on every call.
std::string PostgresServer::Bin(const char* tool) const {
  std::string path = m_bin + "/" + tool;
  if (::access(path.c_str(), X_OK) != 0) {
    throw std::runtime_error("PostgreSQL is not installed: " + path + " is missing (Debian package postgresql-15)");
  }
  return path;
}

// Runs one server-side tool with at most 120 s, HOME pointed at the test folder, and the uid/gid
// chosen in Start; any non-zero exit throws with the tool's collected output, prefixed by `what`.
void PostgresServer::RunAsServerUser(const std::vector<std::string>& argv, const char* what) const {
  SpawnOptions options;
  options.argv = argv;
  options.env = {"LC_ALL=C", "HOME=" + Folder()};
  options.uid = m_uid;
  options.gid = m_gid;
  std::string output;
  if (RunProgram(options, output, std::chrono::seconds(120)) != 0) {
    throw std::runtime_error(std::string(what) + " failed: " + output);
  }
}

void PostgresServer::Start() {
  // All three binaries are resolved before the temporary folder exists, so a missing installation
  // throws without creating one.
  std::string initdb = Bin("initdb");
  std::string postgres = Bin("postgres");
  std::string isready = Bin("pg_isready");
  // Each Start makes a fresh folder and cluster, and Folder() reads this pointer, so Folder(),
  // RunSql and DefineDsn need Start to have run first.
  m_folder = std::make_unique<TempFolder>("amgate-pg-");
  if (::geteuid() == 0) {
    // PostgreSQL refuses to run as root.
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr) {
      throw std::runtime_error("running as root needs the user postgres (Debian package postgresql-15)");
    }
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
    // The folder goes to the postgres account so initdb and the server, which run as that account,
    // can create the data directory and socket in it.
    m_folder->ChownTo(m_uid, m_gid);
  }
  std::string pwfile = Folder() + "/superuser.pw";
  WriteTextFile(pwfile, m_superPassword + "\n");
  // m_uid stays at its -1 sentinel unless the root branch set it; only then does initdb run as
  // another user that must be able to read the password file.
  if (m_uid != static_cast<uid_t>(-1) && ::chown(pwfile.c_str(), m_uid, m_gid) != 0) {
    throw std::runtime_error("cannot hand the password file over");
  }
  RunAsServerUser({initdb, "-D", Folder() + "/data", "-U", kSuperUser, "--pwfile=" + pwfile, "--auth-local=trust",
                   "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"},
                  "initdb");
  // A port can be taken between choosing and binding it: try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A fresh port on every attempt; the one that answers stays in m_port for Port(), RunSql and
    // DefineDsn.
    m_port = FreeLoopbackPort();
    SpawnOptions options;
    // The server listens on loopback only, and its Unix socket goes into the test folder;
    // fsync=off trades durability for speed in a throwaway cluster.
    options.argv = {postgres, "-D", Folder() + "/data", "-p", std::to_string(m_port), "-c", "listen_addresses=127.0.0.1",
                    "-c", "unix_socket_directories=" + Folder(), "-c", "fsync=off", "-c", "max_connections=50"};
    options.env = {"LC_ALL=C"};
    options.outputFile = Folder() + "/server.log";
    options.uid = m_uid;
    options.gid = m_gid;
    m_server.Start(options);
    // Up to 60 s, in 100 ms steps.
    for (int i = 0; i < 600 && m_server.IsRunning(); ++i) {
      SpawnOptions probe;
      probe.argv = {isready, "-h", "127.0.0.1", "-p", std::to_string(m_port), "-q"};
      std::string ignored;
      // pg_isready -q reports only through its exit code, which is 0 once the server accepts
      // connections.
      if (RunProgram(probe, ignored, std::chrono::seconds(10)) == 0) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The failed server is stopped before another port is tried.
    m_server.Stop(SIGINT, std::chrono::seconds(10));
  }
  // Reached only after all three attempts; the server log from the folder goes into the message.
  throw std::runtime_error("postgres did not start: " + ReadTextFile(Folder() + "/server.log"));
}

void PostgresServer::Stop() {
  // SIGINT is PostgreSQL's fast shutdown: sessions are ended, the cluster is left consistent.
  m_server.Stop(SIGINT, std::chrono::seconds(30));
}

void PostgresServer::RunSql(const std::string& database, const std::string& sql) const {
  SpawnOptions options;
  // -X skips any psqlrc, and ON_ERROR_STOP=1 makes a failing statement end psql with a non-zero
  // exit, which the check below turns into an exception.
  options.argv = {Bin("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", std::to_string(m_port),
                  "-U", kSuperUser, "-d", database, "-c", sql};
  options.env = {"PGPASSWORD=" + m_superPassword, "LC_ALL=C"};
  std::string output;
  if (RunProgram(options, output, std::chrono::seconds(60)) != 0) {
    throw std::runtime_error("psql failed on \"" + sql + "\": " + output);
  }
}

void PostgresServer::CreateUser(const std::string& name, const std::string& password) const {
  // The role name is placed inside double quotes and the password inside a single-quoted SQL
  // literal.
  RunSql("postgres", "CREATE ROLE \"" + name + "\" LOGIN PASSWORD '" + password + "'");
}

void PostgresServer::CreateDatabase(const std::string& name, const std::string& owner) const {
  RunSql("postgres", "CREATE DATABASE \"" + name + "\" OWNER \"" + owner + "\"");
}

// Candidates are tried in kDriverPaths order; the first readable one wins.
std::string PostgresServer::OdbcDriverPath() {
  for (const char* path : kDriverPaths) {
    if (::access(path, R_OK) == 0) {
      return path;
    }
  }
  throw std::runtime_error("the PostgreSQL ODBC driver is not installed (Debian package odbc-postgresql)");
}

void PostgresServer::DefineDsn(const std::string& dsn, const std::string& database, const std::string& user,
                               const std::string& password) {
  // Sections accumulate over calls, and each call rewrites odbc.ini with all of them, so earlier
  // DSNs survive; the port is taken now, so call this after Start.
  m_dsnSections += "[" + dsn + "]\nDriver = PostgreSQL ANSI\nServername = 127.0.0.1\nPort = " +
                   std::to_string(m_port) + "\nDatabase = " + database + "\n";
  // User and password are written together or not at all, depending only on the user being empty.
  if (!user.empty()) {
    m_dsnSections += "Username = " + user + "\nPassword = " + password + "\n";
  }
  m_dsnSections += "\n";
  // DontDLClose: the driver keeps a little global memory that unloading it would strand (and LeakSanitizer
  // would report at exit).
  WriteTextFile(Folder() + "/odbcinst.ini",
                "[PostgreSQL ANSI]\nDriver = " + OdbcDriverPath() + "\nDontDLClose = 1\n");
  // ODBCSYSINI names the folder holding odbcinst.ini, and ODBCINI names the odbc.ini file itself;
  // both overwrite this process's current values.
  WriteTextFile(Folder() + "/odbc.ini", m_dsnSections);
  ::setenv("ODBCSYSINI", Folder().c_str(), 1);
  ::setenv("ODBCINI", (Folder() + "/odbc.ini").c_str(), 1);
}

}  // namespace harness
