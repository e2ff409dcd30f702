// The non-window half of the class library in one include: objects and run-time classes, strings,
// collections, exceptions, files and folder searches, times, archives, locks and threads.
#pragma once

#include "platform/afx/AfxColl.h"
#include "platform/afx/CArchive.h"
#include "platform/afx/CCriticalSection.h"
#include "platform/afx/CException.h"
#include "platform/afx/CFile.h"
#include "platform/afx/CFileException.h"
#include "platform/afx/CFileFind.h"
#include "platform/afx/CObject.h"
#include "platform/afx/COleDateTime.h"
#include "platform/afx/CString.h"
#include "platform/afx/CSyncObject.h"
#include "platform/afx/CTime.h"
#include "platform/afx/CTimeSpan.h"
#include "platform/afx/CWinThread.h"
