// Safe file names for parts and extracted files. A name from mail keeps only its last path component (after '/'
// or '\'), its unsafe characters become '_', and "", "." and ".." are no names, so nothing can leave the folder
// it is written into.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class ExtractionDirectoryPath {
 public:
  virtual ~ExtractionDirectoryPath();

  static BOOL _istoneof(wchar_t c, const wchar_t* set);
  // Replaces in place every character that is not a letter or digit or one of the file-name characters the
  // model keeps; '/' and '\' are unsafe here too (the name is a single component).
  static void ChangeInvalidChars(CStringW& name);
  // The last component of a name after '/' or '\'; empty for "", "." and "..".
  static CStringW LastComponent(const CStringW& name);
  // folder + "/" + the safe form of `name`; empty when no usable name results.
  static CStringW MakeFilenameValid(const wchar_t* folder, const wchar_t* name);
};
