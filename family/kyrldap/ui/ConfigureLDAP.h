// The settings pages' editor of the directory connections: the profiles of a configuration (each a node
// "LDAPProfile:<name>") added, changed and removed, and the configured connections ("Moniker" of
// "LDAPConnections") kept to the profiles there are. Both are written into the DataManager at OK.
#pragma once

class CWnd;
class DataManager;

// Shows the directory connections of `dataManager`; non-zero when OK wrote a change.
int ConfigureLDAP(CWnd* parent, DataManager* dataManager);
