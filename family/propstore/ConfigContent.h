// What a configuration consists of, as the data manager and its storage forms (text file, database) hand it
// to each other: the configuration map (node name to number, in order) and the nodes by number.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "family/propstore/IDataStore.h"

struct ConfigMapEntry {
  CString name;
  LONG number;
};

struct ConfigContent {
  std::vector<ConfigMapEntry> map;
  std::map<LONG, std::unique_ptr<IDataStore>> nodes;
};
