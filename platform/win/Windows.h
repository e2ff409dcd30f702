// Everything the Windows side offers, for code that was written against <windows.h>.
#pragma once

#include "platform/win/WinTypes.h"
#include "platform/win/WinError.h"
#include "platform/win/Utf8.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinFormat.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Guid.h"
#include "platform/win/WinTime.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinVersion.h"
#include "platform/win/FindFile.h"
#include "platform/win/WinSystem.h"
#include "platform/win/WinProcess.h"
#include "platform/win/NamedSync.h"
