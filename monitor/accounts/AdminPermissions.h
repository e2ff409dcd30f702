// The permission mask of a console administrator: its bits, the four scopes of message administration, the
// words the accounts list shows for a mask, and the mask the account dialog's choices make.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

namespace adminpermissions {

constexpr DWORD kUserManagement = 0x00010000;
constexpr DWORD kMessageSearch = 0x00020000;
constexpr DWORD kRulesAdministration = 0x00040000;
constexpr DWORD kSystemAdministration = 0x00080000;
constexpr DWORD kLogs = 0x00100000;
constexpr DWORD kDictionaryManagement = 0x00200000;
constexpr DWORD kDashboardAccess = 0x01000000;
constexpr DWORD kDashboardAdministration = 0x02000000;
constexpr DWORD kQueues = 0x04000000;
constexpr DWORD kAll = 0xFFFF0000;
// The bits message administration chooses among.
constexpr DWORD kScopeBits = kMessageSearch | kQueues | kLogs;

// The entries of the scope list, in list order.
enum Scope { kSearchQueuesAndLogs = 0, kSearchOnly = 1, kQueuesOnly = 2, kLogsOnly = 3, kScopeCount = 4 };

// The bits a scope entry stands for (0 for an index out of range).
DWORD ScopeBits(int scope);
// The entry showing a mask's scope bits: the one whose bits are exactly those, else the first.
int ScopeOf(DWORD mask);
// The string id of a scope entry's text.
UINT ScopeTextId(int scope);

// The accounts list's words for a mask: "All" when every bit of kAll is set, else the words of the granted
// permissions in the list's order, each followed by ",".
CString Words(DWORD mask);

// The mask of the dialog's choices: all permissions gives kAll whatever else is chosen; otherwise the scope's
// bits when message administration is checked, plus the bits of the checked boxes.
DWORD MaskOf(bool all, bool messageAdministration, int scope, DWORD boxes);

}  // namespace adminpermissions
