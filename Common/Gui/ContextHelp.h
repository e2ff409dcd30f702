// Context help and common strings: every settings page answers F1 with ShowHelpTopic(topic), which opens the
// topic's page of the HTML help (through the help-topic map "QELHelpIdMap.xml" in the help root) or, without
// a help root or page, the PDF manual. Common texts come from the commontext bundle.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

// 1 after the HTML help ran; without a help root, what OpenPDFManual returns.
int ShowHelpTopic(int topic);
// Opens root + "/" + the topic's page (the PDF manual when there is none or it cannot be opened); 1.
int OpenHelpPage(int topic, const CString& helpRoot);
// The page path of the topic from the map in the (already stripped) root: the text of the first element named
// "H<topic>"; '\' in it becomes '/'. Empty when the map is missing, unreadable or malformed, or lacks the topic.
CString LookupHelpPage(int topic, const CString& helpRoot);
// 0 (after common text 1238 in a box) when no manual is configured; else 1, with common text 1239 in a box when
// the manual cannot be opened.
int OpenPDFManual();
// String `id` of `module`, or of the commontext bundle when module is null; a missing string gives
// "**amLoadCommonString failed, module: 0x%08x id: %d **".
CString amLoadCommonString(UINT id, HMODULE module = nullptr);
HMODULE LoadCommonTextLibrary();
// A string of any length: the buffer grows by 256 characters until the string is at least 2 shorter than it.
// `capacity` (optional) gets the size it ended with.
CString LoadStringToCString(HMODULE module, UINT id, int* capacity = nullptr);
// The fixed-buffer form: an empty string in the buffer when the string is missing; the length loaded.
int LoadStringOrEmpty(HMODULE module, UINT id, LPTSTR buffer, int size);
