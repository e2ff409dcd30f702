// ODBC data sources: recognising them and resolving the embedded default.
#include "family/propstore/OdbcSource.h"

#include <fcntl.h>
#include <odbcinst.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "family/propstore/OdbcConnection.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

struct Attribute {
  std::string key;
  std::string value;  // braces removed
};

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// key=value;key={value; with braces};... A "}}" inside braces is one "}".
std::vector<Attribute> ParseAttributes(const std::string& text) {
  std::vector<Attribute> attributes;
  size_t i = 0;
  // Each pass takes one key=value fragment and moves past the ';' that ends it. For example,
  // "DSN=a; Pwd={x;}}y}" gives DSN "a" and Pwd "x;}y": inside braces the ';' is kept and the "}}"
  // becomes one '}'.
  while (i < text.size()) {
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    // When there is no '=' left, or the next ';' comes before it, the fragment has no key and is
    // dropped. The scan resumes after that ';', or stops at the end.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      i = semi == std::string::npos ? text.size() : semi + 1;  // a fragment without '=' is skipped
      continue;
    }
    Attribute attribute{TrimBlanks(text.substr(i, eq - i)), {}};
    size_t j = eq + 1;
    // Only spaces are skipped before the test for a brace. An unbraced value loses its tabs as
    // well, through TrimBlanks.
    while (j < text.size() && text[j] == ' ') {
      ++j;
    }
    // The braced value runs up to the first '}' that is not doubled. If no such brace comes, it
    // runs to the end of the text.
    if (j < text.size() && text[j] == '{') {
      for (++j; j < text.size(); ++j) {
        if (text[j] == '}' && j + 1 < text.size() && text[j + 1] == '}') {
          attribute.value += '}';
          ++j;
        } else if (text[j] == '}') {
          ++j;
          break;
        } else {
          attribute.value += text[j];
        }
      }
      // Anything between the closing brace and the next ';' is discarded.
      semi = text.find(';', j);
    } else {
      semi = text.find(';', j);
      attribute.value = TrimBlanks(text.substr(j, semi == std::string::npos ? std::string::npos : semi - j));
    }
    attributes.push_back(std::move(attribute));
    i = semi == std::string::npos ? text.size() : semi + 1;
  }
  return attributes;
}

// With duplicate keys, the first one found wins. The pointer points into `attributes`, so it is
// only valid while that vector lives unchanged.
const Attribute* FindAttribute(const std::vector<Attribute>& attributes, const char* key) {
  for (const Attribute& attribute : attributes) {
    if (strcasecmp(attribute.key.c_str(), key) == 0) {
      return &attribute;
    }
  }
  return nullptr;
}

// Braced undoes ParseAttributes' brace rule, so a parse gets the value back. A value holding ';',
// '{' or '}' is wrapped in braces with each '}' doubled: "a}b" becomes "{a}}b}".
std::string Braced(const std::string& value) {
  if (value.find_first_of(";{}") == std::string::npos) {
    return value;
  }
  std::string out = "{";
  for (char ch : value) {
    out += ch;
    if (ch == '}') {
      out += '}';
    }
  }
  return out + "}";
}

// access() checks read permission, and an empty path counts as missing without calling it.
bool Exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

// A bare driver name is searched for in these folders, in this order, and the first readable match
// is used.
constexpr const char* kDriverFolders[] = {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/",
                                          "/usr/lib/odbc/", "/usr/local/lib/odbc/", "/usr/local/lib/"};
constexpr const char* kDriverName = "libsqlite3odbc.so";
// Lock waits in milliseconds, written as the Timeout attribute by ResolveOdbcSource. The shorter
// one is for root.
constexpr const char* kLockWaitMs = "60000";
constexpr const char* kRootLockWaitMs = "2000";

// A name of odbcinst.ini may be bare; the driver manager then looks in its driver folder.
std::string LocateDriver(const std::string& name) {
  // A name containing '/' is taken as a path and is used only if it is readable. No folder search
  // is done for it.
  if (name.find('/') != std::string::npos) {
    return Exists(name) ? name : std::string();
  }
  for (const char* folder : kDriverFolders) {
    if (Exists(folder + name)) {
      return folder + name;
    }
  }
  return {};
}

// The DSN becomes a file name in the data folder, so separators, "." and ".." are refused to keep
// it there. The 128 limit counts UTF-8 bytes.
bool SafeDataSourceName(const std::string& name) {
  return !name.empty() && name.size() <= 128 && name.find_first_of("/\\") == std::string::npos && name != "." &&
         name != ".." && name.find('\0') == std::string::npos;
}

// "props" gives RootFolder("data") + "/props.sqlite". Callers pass only names that
// SafeDataSourceName accepts.
std::string EmbeddedDatabase(const std::string& dsn) { return amwin::RootFolder("data") + "/" + dsn + ".sqlite"; }

// The DSN of `source` when it names the embedded store, else empty.
std::string EmbeddedDataSourceName(const CString& source) {
  std::vector<Attribute> attributes = ParseAttributes(amwin::ToUtf8(source.GetStdString()));
  const Attribute* pDsn = FindAttribute(attributes, "DSN");
  // The same rule that ResolveOdbcSource uses to choose the embedded store. The difference is that
  // an unsafe name here just means "not embedded" rather than an error.
  if (pDsn == nullptr || FindAttribute(attributes, "DRIVER") != nullptr ||
      FindAttribute(attributes, "FILEDSN") != nullptr || !SafeDataSourceName(pDsn->value) ||
      OdbcConnection::IsDataSourceDefined(pDsn->value)) {
    return {};
  }
  return pDsn->value;
}

}  // namespace

bool IsOdbcSource(const CString& source) {
  std::vector<Attribute> attributes = ParseAttributes(amwin::ToUtf8(source.GetStdString()));
  if (attributes.empty()) {
    return false;
  }
  // Only the first attribute decides. "x=1;DSN=a" is not an ODBC source, and a text with no '=' at
  // all parses to nothing and gives false.
  const std::string& first = attributes.front().key;
  return strcasecmp(first.c_str(), "DSN") == 0 || strcasecmp(first.c_str(), "DRIVER") == 0 ||
         strcasecmp(first.c_str(), "FILEDSN") == 0;
}

bool FindSqliteOdbcDriver(std::string& path, CString& error) {
  // A non-empty override wins outright. If it names an unreadable file, the function fails without
  // trying odbcinst.ini or the default folders.
  if (const char* configured = std::getenv("AM_SQLITE_ODBC_DRIVER"); configured != nullptr && *configured != '\0') {
    if (!Exists(configured)) {
      error = CString(amwin::FromUtf8(std::string("the SQLite ODBC driver named by AM_SQLITE_ODBC_DRIVER (") +
                                      configured + ") does not exist"));
      return false;
    }
    path = configured;
    return true;
  }
  char buf[1024] = {};
  // odbcinst.ini's entry may be a bare name, which LocateDriver resolves against the folders. If
  // it cannot be found, the default name is tried next.
  if (SQLGetPrivateProfileString("SQLite3", "Driver", "", buf, sizeof buf, "ODBCINST.INI") > 0) {
    path = LocateDriver(buf);
    if (!path.empty()) {
      return true;
    }
  }
  path = LocateDriver(kDriverName);
  if (!path.empty()) {
    return true;
  }
  error = L"the SQLite ODBC driver (libsqlite3odbc.so) is not installed: install the package libsqliteodbc";
  return false;
}

void TightenEmbeddedStore(const CString& source, std::vector<std::string>& tightened) {
  // A source that is not the embedded store leaves `tightened` untouched.
  const std::string dsn = EmbeddedDataSourceName(source);
  if (dsn.empty()) return;
  const std::string database = EmbeddedDatabase(dsn);
  // The folder is everything before the last '/', that is, the data folder.
  const std::string folder = database.substr(0, database.rfind('/'));
  if (amwin::TightenMode(folder, amwin::kPrivateFolderMode)) tightened.push_back(folder);
  // The empty suffix is the database itself. Each file is tightened on its own, so one that is
  // missing does not stop the others.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::string path = database + suffix;
    if (amwin::TightenMode(path, amwin::kPrivateFileMode)) tightened.push_back(path);
  }
}

std::string EmbeddedStoreFile(const CString& source) {
  const std::string dsn = EmbeddedDataSourceName(source);
  return dsn.empty() ? std::string() : EmbeddedDatabase(dsn);
}

bool ResolveOdbcSource(const CString& source, std::string& connectionString, CString& error) {
  std::string text = amwin::ToUtf8(source.GetStdString());
  std::vector<Attribute> attributes = ParseAttributes(text);
  const Attribute* pDsn = FindAttribute(attributes, "DSN");
  // An explicit DRIVER or FILEDSN is passed through unchanged, even when a DSN is present too.
  if (FindAttribute(attributes, "DRIVER") != nullptr || FindAttribute(attributes, "FILEDSN") != nullptr) {
    connectionString = text;
    return true;
  }
  if (pDsn == nullptr || pDsn->value.empty()) {
    error = L"the data source names no DSN";
    return false;
  }
  // A DSN that odbc.ini defines is used as it stands, whatever its name. That is why the name
  // check comes only after this test.
  if (OdbcConnection::IsDataSourceDefined(pDsn->value)) {
    connectionString = text;
    return true;
  }
  if (!SafeDataSourceName(pDsn->value)) {
    error = CString(amwin::FromUtf8("the data source name \"" + pDsn->value + "\" cannot name a file"));
    return false;
  }
  std::string driver;
  if (!FindSqliteOdbcDriver(driver, error)) {
    return false;
  }
  // If the private open below fails for a reason IsRefusedEntry does not flag, resolution goes on
  // and the driver opens the path itself.
  std::string database = EmbeddedDatabase(pDsn->value);
  // The store holds the AUTH users' passwords: it is made private before the driver creates it with the
  // umask's mode. Its journal and WAL files take the database's mode from the driver.
  if (const int fd = amwin::OpenPrivateFile(database, O_RDONLY); fd >= 0) {
    ::close(fd);
  } else if (amwin::IsRefusedEntry(errno)) {
    // Run as root, the driver would follow a link the service account left in its folder, and write (rolling a
    // journal back) into whatever file it leads to.
    error = CString(amwin::FromUtf8("the configuration store " + database + " is not a plain file of its own (" +
                                    std::strerror(errno) + "): not opened"));
    return false;
  }
  // Timeout: how long (ms) a reader or writer waits for another process's lock before failing. The service's
  // group reads the store, so a reader there can hold root's writers back as long as it likes: root fails
  // fast instead (and says so), never waiting long on what the account can hold.
  const char* timeout = ::geteuid() == 0 ? kRootLockWaitMs : kLockWaitMs;
  // For example, a non-root caller gives
  // "Driver=/usr/lib/odbc/libsqlite3odbc.so;Database=<data>/props.sqlite;Timeout=60000;". A path
  // containing ';', '{' or '}' is braced.
  connectionString = "Driver=" + Braced(driver) + ";Database=" + Braced(database) + ";Timeout=" + timeout + ";";
  return true;
}

std::string DataSourceAttribute(const std::string& dsn, const std::string& key) {
  char buf[1024] = {};
  // The empty default makes a missing key read as zero characters, so the result is "".
  if (SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", buf, sizeof buf, "odbc.ini") <= 0) return "";
  return buf;
}

// Gives an empty result both when the key is missing and when its value is empty. With duplicate
// keys, the first one wins.
std::string ConnectionAttribute(const std::string& connectionString, const std::string& key) {
  for (const Attribute& attribute : ParseAttributes(connectionString)) {
    if (strcasecmp(attribute.key.c_str(), key.c_str()) == 0) return attribute.value;
  }
  return "";
}

// The string is rebuilt from the parsed attributes. Keyless fragments and blanks around keys are
// dropped, and values are re-braced. PWD or Password in any case becomes ***, so "DSN=a;pwd={x;y}"
// gives "DSN=a;pwd=***;".
std::string MaskPassword(const std::string& connectionString) {
  std::string out;
  for (const Attribute& attribute : ParseAttributes(connectionString)) {
    bool bSecret = strcasecmp(attribute.key.c_str(), "PWD") == 0 || strcasecmp(attribute.key.c_str(), "Password") == 0;
    out += attribute.key + "=" + (bSecret ? std::string("***") : Braced(attribute.value)) + ";";
  }
  return out;
}
