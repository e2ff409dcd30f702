// The configuration store's values that lead root somewhere: a folder or another path, a log or database name,
// a data source, a module or a program, a certificate's id. Readers running as root (the console, the
// administration server, the installer's database step, the certificate manager) open, list, load or put on
// a command line what these name. Written by whoever once owned the store, none may stay: Reset gives each one
// the default configuration's value where that seeds one and removes the others, so that the configuration
// objects' defaults apply. A value that holds what the default configuration gives one of its name stays. Values are matched by name in every node, named by the map or not, and in the data
// stores nested in values: a node the store names by a value of its own (an LDAP connection's) is walked too.
// Every other value (domains, limits, texts) is the administrator's and stays.
#pragma once

#include <string>
#include <vector>

namespace certstore {

class StoreValues {
 public:
  // Resets every such value of the store at `source` (an ODBC connection string) and saves it when one was
  // reset. Appends "<node>\<key> (<old text>)" with what applies now for each one to `reset`. False with
  // `error` when the store could not be loaded or saved.
  static bool Reset(const std::wstring& source, std::vector<std::string>& reset, std::string& error);

  // Whether a value named `key` leads root somewhere.
  static bool LeadsSomewhere(const std::wstring& key);
};

}  // namespace certstore
