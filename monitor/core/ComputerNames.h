// The computers a server name can be picked from: this machine's name and the names the resolver's hosts
// database lists (what `getent hosts` prints), and the check a typed name must pass: a host name or an
// address, never a path.
#pragma once

#include <string>
#include <vector>

// A computer name: an IPv4 or IPv6 address, or dot-separated labels of ASCII letters, digits and '-' (not
// first or last), each 1 to 63 characters and 253 in all. Anything with "/" or "\" (a path), a blank, or
// nothing at all is not.
bool IsComputerName(const std::wstring& name);

// The official names and aliases of the hosts database, in its order.
std::vector<std::wstring> ResolverHostNames();

// What a picker lists: `localName` first, then `hosts` sorted without regard to case; names that are not
// computer names are left out and each name comes once (case ignored).
std::vector<std::wstring> ComputerNameList(const std::wstring& localName, const std::vector<std::wstring>& hosts);

// The list for this machine: its own name and the hosts database's names.
std::vector<std::wstring> LocalComputerNames();
