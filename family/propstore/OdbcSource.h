// Which data sources are ODBC connection strings, and what they resolve to: a DSN defined in odbc.ini or a
// full connection string is used as it stands; a DSN that odbc.ini does not define is the embedded store, the
// SQLite ODBC driver on <root>/data/<name>.sqlite.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/CString.h"

// True when the source begins with a DSN=, DRIVER= or FILEDSN= attribute (case does not matter); any other
// source is a file path.
bool IsOdbcSource(const CString& source);

// The connection string to hand the driver manager (UTF-8). False with a reason: an empty or unsafe DSN
// name (one that could leave the data folder), or the SQLite ODBC driver missing for the embedded store.
bool ResolveOdbcSource(const CString& source, std::string& connectionString, CString& error);

// The embedded store that `source` names, if any (a DSN odbc.ini does not define): its folder, its database
// and the driver's journal, WAL and shared-memory files beside it. Each that allows more than the private
// modes of the installation root is tightened; the paths changed go to `tightened`.
void TightenEmbeddedStore(const CString& source, std::vector<std::string>& tightened);

// The file of the embedded store that `source` names; empty when it names another kind of source.
std::string EmbeddedStoreFile(const CString& source);

// The shared object of the SQLite 3 ODBC driver: $AM_SQLITE_ODBC_DRIVER when set, else the "SQLite3" driver
// of odbcinst.ini, else the Debian path. False with a reason when none exists.
bool FindSqliteOdbcDriver(std::string& path, CString& error);

// A key of a data source that odbc.ini defines (say "Servername", "Port", "Database"); empty when missing.
std::string DataSourceAttribute(const std::string& dsn, const std::string& key);

// The value of one attribute of a connection string (braces removed), empty when it has none.
std::string ConnectionAttribute(const std::string& connectionString, const std::string& key);

// The connection string with the value of every PWD attribute replaced by "***", for messages.
std::string MaskPassword(const std::string& connectionString);
