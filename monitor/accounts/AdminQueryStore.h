// The directory query table of the administrator pick, kept in the configuration store as "LDAPServer"
// values of the node "LDAPConnections": per row n (from 1) "nn:01:<server>" and "nn:02:<query>". The store
// is opened on the registry's connection text (data source and database login); the password in it is never
// traced.
#pragma once

#include <vector>

#include "family/kyrldap/QueryRows.h"
#include "platform/afx/CString.h"

namespace adminqueries {

using queryrows::Row;

// The rows of stored values: only values whose third and sixth characters are colons count; sorted; an odd
// or zero count gives no rows; pair n must begin with "nn:01:" and "nn:02:" (else it is skipped); the text
// after the sixth character, at most 200, is the cell.
std::vector<Row> RowsOfStored(const std::vector<CString>& values);

// False when the store cannot be read (rows then empty).
bool Load(std::vector<Row>& rows);
// Replaces every "LDAPServer" value by the rows' pairs (cells trimmed, at most 200 characters) and saves the
// configuration; false when any step fails.
bool Save(const std::vector<Row>& rows);

}  // namespace adminqueries
