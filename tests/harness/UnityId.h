// AM_UNITY_ID names a namespace of a test file's own: a module's test files are compiled together (a unity build
// defines AM_UNITY_ID per file), so each file keeps its helpers in `namespace { namespace AM_UNITY_ID {`. Compiled
// alone, the file's helpers sit in its anonymous namespace as usual.
#pragma once

#ifndef AM_UNITY_ID
#define AM_UNITY_ID
#endif
