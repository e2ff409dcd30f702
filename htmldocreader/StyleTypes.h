// The shapes the style engine fills and the tags read: a property is a list of value words (the first counts),
// a rule maps property names to them, and a store maps selectors ("p", "p.note", ".note", "#id") to rules.
// Names and selectors are lower case.
#pragma once

#include <map>
#include <string>
#include <vector>

using StyleValues = std::vector<std::string>;
using StyleProperties = std::map<std::string, StyleValues>;
using StyleRules = std::map<std::string, StyleProperties>;
