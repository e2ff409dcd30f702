// A user found on a directory server and chosen in the directory pick, handed to the accounts page.
#pragma once

#include "platform/afx/CString.h"

struct DirectoryUser {
  CString name;
  CString email;
  CString server;  // the directory connection of the query that found it
};
