// The configuration tables of an ODBC database (SQLite or PostgreSQL, one schema for both), created when
// missing:
//   am_cfg_set   (cfg_set, version)                       one row per data section; version counts saves
//   am_cfg_map   (cfg_set, node_name, node_no, ord)       the configuration map, under the map section
//   am_cfg_node  (cfg_set, node_no)                       the nodes that exist
//   am_cfg_value (cfg_set, node_no, entry_no, key_name, kind)       one row per key, in key order
//   am_cfg_item  (cfg_set, node_no, entry_no, item_no, item_text)   the items, in the text form of ValueText.h
// A save replaces the rows of its sections and raises the version in one transaction. A load reads the
// version before and after the rows (in a transaction) and starts again when they differ, so it never
// returns a mix of two saves whatever isolation the database gives.
#pragma once

#include <string>

#include "family/propstore/ConfigContent.h"

// A configuration set never saved loads as an empty configuration. version gets the set's save count.
bool LoadConfigDatabase(const std::string& connectionString, const CString& dataSection, const CString& mapSection,
                        ConfigContent& out, std::string& version, CString& error);
// version gets the set's save count as this save left it.
bool SaveConfigDatabase(const std::string& connectionString, const CString& dataSection, const CString& mapSection,
                        const ConfigContent& in, std::string& version, CString& error);
// The set's save count as text, for change detection.
bool ConfigDatabaseVersion(const std::string& connectionString, const CString& dataSection, std::string& version,
                           CString& error);
