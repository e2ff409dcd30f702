// Administrator permission bits, their words and the dialog's mask.
#include "monitor/accounts/AdminPermissions.h"

#include "Common/Gui/GuiResources.h"

namespace adminpermissions {

namespace {

struct Word {
  DWORD bit;
  UINT text;
};
// The list's order of words.
constexpr Word kWords[] = {{kMessageSearch, 2},        {kQueues, 61474},        {kLogs, 61477},
                           {kUserManagement, 61473},   {kRulesAdministration, 61475}, {kDashboardAccess, 4},
                           {kDashboardAdministration, 5}, {kSystemAdministration, 61476},
                           {kDictionaryManagement, 61480}};
constexpr UINT kAllWord = 61478;

// Indexed by Scope: entry 0 holds all three scope bits and the others one bit each, so ScopeOf can
// compare the masked bits for equality.
constexpr DWORD kScopes[kScopeCount] = {kScopeBits, kMessageSearch, kQueues, kLogs};
constexpr UINT kScopeTexts[kScopeCount] = {1639, 1645, 1640, 1641};

}  // namespace

DWORD ScopeBits(int scope) { return scope >= 0 && scope < kScopeCount ? kScopes[scope] : 0; }

int ScopeOf(DWORD mask) {
  for (int scope = 0; scope < kScopeCount; ++scope) {
    // Only the three scope bits are compared. A mask with search and logs but not queues matches
    // no entry and falls through to entry 0.
    if ((mask & kScopeBits) == kScopes[scope]) return scope;
  }
  return kSearchQueuesAndLogs;
}

UINT ScopeTextId(int scope) { return kScopeTexts[scope >= 0 && scope < kScopeCount ? scope : 0]; }

CString Words(DWORD mask) {
  if ((mask & kAll) == kAll) return LoadResString(kAllWord);
  CString words;
  for (const Word& word : kWords) {
    // Each granted word gets its own trailing comma, following kWords' order. For example,
    // kMessageSearch | kLogs gives the search word, a comma, the logs word and a final comma.
    if ((mask & word.bit) != 0) words += LoadResString(word.text) + L",";
  }
  return words;
}

DWORD MaskOf(bool all, bool messageAdministration, int scope, DWORD boxes) {
  if (all) return kAll;
  return (messageAdministration ? ScopeBits(scope) : 0) | boxes;
}

}  // namespace adminpermissions
