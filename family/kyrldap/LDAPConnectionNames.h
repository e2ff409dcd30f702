// The names of the directory connections a configuration holds, for the settings pages that offer or
// require a directory connection.
#pragma once

class CStringList;
class DataManager;

// Empties `names` and fills it with the name of every connection profile of the configuration, in the
// profile manager's order. A null configuration or list leaves nothing to fill.
void GetLDAPConnectionNames(DataManager* dataManager, CStringList* names);
