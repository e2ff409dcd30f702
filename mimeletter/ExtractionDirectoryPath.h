// Folders and file names for decomposed archives and decoded parts: a fresh folder of their own for each
// archive, safe and short enough file names in it, and tidying (empty files and folders, read-only files).
// A name from mail or an archive keeps only its last path component (after '/' or '\'), its unsafe characters
// become '_', and "", "." and ".." are no names ("DataFile" is used), so nothing can leave the folder it is
// written into. Every folder path returned here ends in '/'. Static functions only; nothing throws.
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
  // A full path for a new file in the existing `folder`: the safe form of `name` ("DataFile" when none), cut
  // with a leading "~" until the path fits in 260 characters (and its name in the file system's 255 bytes),
  // and free: a taken name gets a free variant. Empty when the folder does not exist or no name fits.
  static CStringW MakeFilenameValid(const wchar_t* folder, const wchar_t* name);
  // A full path for a new folder `folderName` inside `path` (its last 18 characters, cleaned; "Directory.dir"
  // when empty), not yet taken; a path too long for the limit is replaced by a generated short one under
  // `base`. The folder is not created.
  static CStringW MakeValidPath(const wchar_t* path, const wchar_t* folderName, const wchar_t* base);
  // As MakeValidPath, and the folder is created new (never an existing one); empty on failure.
  static CStringW CreateExtractDir(const wchar_t* base, const wchar_t* path, const wchar_t* folderName);
  // Deletes the file when it has 0 bytes; TRUE when it was deleted.
  static BOOL DeleteFileIfZero(const wchar_t* file);
  // Removes the folder when it holds nothing; TRUE also for a path of 260 characters or more (left alone).
  static BOOL RemoveDirIfEmpty(const wchar_t* folder);
  // Deletes the empty files of the folder (and, with `recurse`, of its sub-folders); returns what remains
  // (-1 for a missing folder).
  static long CleanDir(const wchar_t* folder, BOOL recurse);
  // Clears the read-only attribute of every file in the folder tree.
  static void SetFilesAsWriteable(CStringW folder);

 private:
  // CreateExtractDir's work; throws CZmlException when no path can be made.
  static CStringW ClaimExtractDir(const wchar_t* base, const wchar_t* path, const wchar_t* folderName);
};

// `name` cut to at most 164 characters, its extension kept; always 1.
int ShortenFileName(CStringW& out, const CStringW& name);
