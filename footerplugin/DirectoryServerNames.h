// The names of the directory servers the gateway's configuration holds, as the query page offers them: the
// server of the "Rules Administrator" role is asked for the configuration's directory profiles (admin request
// 28). Empty when it cannot be reached or answers nothing usable.
#pragma once

#include <vector>

#include "platform/afx/CString.h"

class CWnd;

// `parent` owns any prompt of the admin client; may be null.
std::vector<CString> FetchDirectoryServerNames(CWnd* parent);
