// Extraction folders and safe file names; see ExtractionDirectoryPath.h.
#include "mimeletter/ExtractionDirectoryPath.h"

#include <string>

#include "family/kyr/FerrinFile.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CZmlException.h"
#include "platform/win/NameChars.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

// The classic Windows path limit in characters; Fits, RemoveDirIfEmpty and ShortenFileName measure
// against it.
constexpr int kMaxPath = 260;
// FolderName keeps at most this many trailing characters, and MakeValidPath reserves this much
// room when it judges a candidate's length.
constexpr int kMaxFolderName = 18;
// When a candidate folder path plus 18 reaches this, MakeValidPath uses a generated short path
// under the base instead. For example, a 235-character candidate gives 253, which is 247 or more,
// so it is replaced.
constexpr int kShortPathLimit = 247;
constexpr size_t kMaxComponentBytes = 255;  // what Linux takes for one name
// The cap ShortenFileName cuts a name down to, its extension included.
constexpr int kMaxShortName = 164;
// The number of times ClaimExtractDir tries to create a folder before it gives up with an empty
// result.
constexpr int kMaxCreateTries = 100;
// MakeTreeWritable descends at most this many folder levels; files deeper than that keep their
// read-only attribute.
constexpr int kMaxTreeDepth = 25;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// An empty path stays empty, so callers can still test it with IsEmpty. A path that already ends
// in either separator gets no second one.
CStringW WithSlash(CStringW path) {
  if (!path.IsEmpty() && !IsSeparator(path[path.GetLength() - 1])) path += L'/';
  return path;
}

// False both for a missing path and for a path that names a file.
bool IsFolder(const CStringW& path) {
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Both limits must hold. The folder and name together must be at most 260 characters, and the name
// alone at most 255 UTF-8 bytes. For example, a 100-character CJK name is 300 bytes and fails even
// in a short folder.
bool Fits(const CStringW& folder, const CStringW& name) {
  return folder.GetLength() + name.GetLength() <= kMaxPath &&
         amwin::ToUtf8(name.GetStdString()).size() <= kMaxComponentBytes;
}

// Trailing separators go first, then only the last 18 characters are kept. For example,
// "ReportsForTheYear.zip/" becomes "ortsForTheYear.zip". Inner separators then become '_'.
CStringW FolderName(const wchar_t* folderName) {
  CStringW name(folderName != nullptr && *folderName != 0 ? folderName : L"Directory.dir");
  while (!name.IsEmpty() && IsSeparator(name[name.GetLength() - 1])) name.Truncate(name.GetLength() - 1);
  if (name.GetLength() > kMaxFolderName) name = name.Right(kMaxFolderName);
  ExtractionDirectoryPath::ChangeInvalidChars(name);
  // Cleaning can leave a name like "." or "..", and stripping can leave nothing (for example
  // "///"); either way the default name is used.
  if (name.IsEmpty() || name == L"." || name == L"..") name = L"Directory.dir";
  return name;
}

// A fresh folder in the place of `candidate` (or a free variant of it); empty with the last error set.
CStringW ClaimFolder(const CStringW& candidate) {
  return CStringW(FerrinChangeFileIfExist(WithSlash(candidate).GetString(), true).c_str());
}

// Only files are changed; folders are recursed into with one less level and keep their own
// attributes.
void MakeTreeWritable(const CStringW& path, int depth) {
  if (depth <= 0) return;
  CFileFind finder;
  BOOL more = finder.FindFile((WithSlash(path) + L"*").GetString());
  while (more) {
    // CFileFind's FindFile stops before the first match. Each FindNextFile then moves onto the
    // next one and returns FALSE once it reaches the last, so the last entry is still handled in
    // the loop body.
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    const CStringW entry = finder.GetFilePath();
    if (finder.IsDirectory()) {
      MakeTreeWritable(entry, depth - 1);
      continue;
    }
    const DWORD attributes = GetFileAttributesW(entry.GetString());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesW(entry.GetString(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
  }
}

}  // namespace

ExtractionDirectoryPath::~ExtractionDirectoryPath() = default;

// A null set matches nothing. The terminating 0 is not part of the set, so c == 0 gives FALSE.
BOOL ExtractionDirectoryPath::_istoneof(wchar_t c, const wchar_t* set) {
  if (set == nullptr) return FALSE;
  for (; *set != 0; ++set) {
    if (*set == c) return TRUE;
  }
  return FALSE;
}

void ExtractionDirectoryPath::ChangeInvalidChars(CStringW& name) {
  // Space and the en dash (U+2013) are kept along with the ASCII punctuation listed.
  static const wchar_t kKept[] = L".,;-=$%'+_@{}~`!#()[] \x2013";
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t c = name[i];
    // For example, "a:b/c.txt" becomes "a_b_c.txt", because ':' and '/' are neither letters,
    // digits nor kept characters.
    const bool bad = _istoneof(c, L"*?\"<>|") || (!namechars::IsLetterOrDigit(c) && !_istoneof(c, kKept));
    if (bad) name.SetAt(i, L'_');
  }
}

CStringW ExtractionDirectoryPath::LastComponent(const CStringW& name) {
  // Whichever separator comes later wins. ReverseFind gives -1 when a separator is absent, so
  // Mid(0) keeps the whole name. For example, "dir\\sub/x.txt" gives "x.txt".
  const int slash = name.ReverseFind(L'/');
  const int backslash = name.ReverseFind(L'\\');
  CStringW last = name.Mid((slash > backslash ? slash : backslash) + 1);
  if (last == L"." || last == L"..") last.Empty();
  return last;
}

CStringW ExtractionDirectoryPath::MakeFilenameValid(const wchar_t* folder, const wchar_t* name) {
  CStringW base(folder != nullptr ? folder : L"");
  if (base.IsEmpty()) return CStringW();
  // The trailing separator is dropped so the attribute query names the folder itself; a
  // one-character path such as "/" is kept as it is.
  if (base.GetLength() > 1 && IsSeparator(base[base.GetLength() - 1])) base.Truncate(base.GetLength() - 1);
  if (!IsFolder(base)) return CStringW();
  base = WithSlash(base);
  CStringW safe = LastComponent(CStringW(name != nullptr ? name : L""));
  ChangeInvalidChars(safe);
  safe.Trim();
  if (safe.IsEmpty() || safe == L"." || safe == L"..") safe = L"DataFile";
  // Each pass swaps the first two characters for "~", so the name loses one character net. For
  // example, "abcdef" becomes "~cdef", then "~def". A two-character name ends as "~" without
  // another Fits check; a single character that still does not fit yields an empty result.
  while (!Fits(base, safe)) {
    if (safe.GetLength() <= 1) return CStringW();
    if (safe.GetLength() == 2) {
      safe = L"~";
      break;
    }
    safe = L"~" + safe.Mid(2);
  }
  return CStringW(FerrinChangeFileIfExist((base + safe).GetString(), false).c_str());
}

CStringW ExtractionDirectoryPath::MakeValidPath(const wchar_t* path, const wchar_t* folderName, const wchar_t* base) {
  CStringW where(path != nullptr ? path : L"");
  CStringW root(base != nullptr ? base : L"");
  if (root.IsEmpty() && where.IsEmpty()) return CStringW();
  // Either of path and base stands in for the other when it is empty.
  if (root.IsEmpty()) root = where;
  if (where.IsEmpty()) where = root;
  where = WithSlash(where);
  root = WithSlash(root);
  CStringW candidate = where + FolderName(folderName);
  if (candidate.GetLength() + kMaxFolderName >= kShortPathLimit) {
    candidate = CMimeLetter2::CreatePathString(root, L"?", root, L"", L"", 0);
  }
  // The slash is added to the result so that it, like every folder path returned, ends in '/'.
  return WithSlash(CStringW(FerrinChangeFileIfExist(candidate.GetString(), false).c_str()));
}

CStringW ExtractionDirectoryPath::CreateExtractDir(const wchar_t* base, const wchar_t* path, const wchar_t* folderName) {
  try {
    return ClaimExtractDir(base, path, folderName);
  } catch (const CZmlException& failed) {
    // No short folder fits below the base (a path too long): no folder, and the archive stays whole.
    Tracer::TraceError(L"Error Creating the sub-dir: %s\n", failed.GetErrorMessage().GetString());
    return CStringW();
  }
}

CStringW ExtractionDirectoryPath::ClaimExtractDir(const wchar_t* base, const wchar_t* path, const wchar_t* folderName) {
  const CStringW root = WithSlash(CStringW(base != nullptr ? base : L""));
  const CStringW where = WithSlash(CStringW(path != nullptr ? path : L""));
  // FolderName's result passes through FolderName again inside MakeValidPath unchanged, since it
  // is already short, cleaned and without trailing separators.
  CStringW result = MakeValidPath(where.GetString(), FolderName(folderName).GetString(), root.GetString());
  // The folder is claimed by creating it: a name another caller took in the meantime gives a free variant, so
  // an existing folder is never shared.
  for (int attempt = 0; attempt < kMaxCreateTries && !result.IsEmpty(); ++attempt) {
    const CStringW made = ClaimFolder(result);
    if (!made.IsEmpty()) return WithSlash(made);
    // The error is read straight after ClaimFolder, before the tracing calls can change it.
    const DWORD error = GetLastError();
    Tracer::TraceError(L"ExtractionPath length is:%d\n", result.GetLength());
    // Only a name the system rejects leads to another try with a generated short path; any other
    // error ends with an empty result.
    if (error != ERROR_INVALID_NAME && error != ERROR_DIRECTORY) {
      Tracer::TraceError(L"Error Creating the sub-dir, the error is:%u...\n", static_cast<unsigned>(error));
      return CStringW();
    }
    // The generated path goes under `path` when given, otherwise under the base.
    result = CMimeLetter2::CreatePathString(where.IsEmpty() ? root : where, L"?", root, L"", L"", 0);
  }
  return CStringW();
}

BOOL ExtractionDirectoryPath::DeleteFileIfZero(const wchar_t* file) {
  if (file == nullptr || *file == 0) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(file, GetFileExInfoStandard, &data)) return FALSE;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FALSE;
  // Both halves of the 64-bit size must be zero; folders and files with any bytes are kept.
  if (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0) return FALSE;
  if (!DeleteFileW(file)) {
    Tracer::TraceError(L"Cannot remove file: %s\n", file);
    return FALSE;
  }
  return TRUE;
}

BOOL ExtractionDirectoryPath::RemoveDirIfEmpty(const wchar_t* folder) {
  if (folder == nullptr || *folder == 0) return FALSE;
  const CStringW path(folder);
  if (!IsFolder(path)) return FALSE;
  if (path.GetLength() >= kMaxPath) return TRUE;
  CFileFind finder;
  BOOL more = finder.FindFile((WithSlash(path) + L"*").GetString());
  bool empty = true;
  // The scan stops at the first entry that is not "." or "..". The search is closed before
  // RemoveDirectoryW, so no search on the folder is still open when it is removed.
  while (more && empty) {
    more = finder.FindNextFile();
    if (!finder.IsDots()) empty = false;
  }
  finder.Close();
  if (!empty) return TRUE;
  return RemoveDirectoryW(path.GetString()) ? TRUE : FALSE;
}

// Each file that is not empty, or that cannot be deleted, counts 1. Without `recurse` each
// sub-folder counts 1; with it, each sub-folder adds what remains inside it. For example, one kept
// file plus an emptied sub-folder gives 1 with recurse and 2 without. No folder is removed.
long ExtractionDirectoryPath::CleanDir(const wchar_t* folder, BOOL recurse) {
  if (folder == nullptr || *folder == 0) return -1;
  const CStringW path = WithSlash(CStringW(folder));
  if (!IsFolder(path)) return -1;
  long left = 0;
  CFileFind finder;
  BOOL more = finder.FindFile((path + L"*").GetString());
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    const CStringW entry = finder.GetFilePath();
    if (finder.IsDirectory()) {
      left += recurse ? CleanDir(entry.GetString(), recurse) : 1;
    } else if (!DeleteFileIfZero(entry.GetString())) {
      ++left;
    }
  }
  return left;
}

void ExtractionDirectoryPath::SetFilesAsWriteable(CStringW folder) { MakeTreeWritable(folder, kMaxTreeDepth); }

int ShortenFileName(CStringW& out, const CStringW& name) {
  if (name.GetLength() <= kMaxShortName) {
    out = name;
    return 1;
  }
  // The extension is looked for within the first 259 characters. For example, a 200-character name
  // ending ".pdf" becomes its first 160 characters plus ".pdf", which is 164.
  const CStringW cut = name.Left(kMaxPath - 1);
  const int dot = cut.ReverseFind(L'.');
  if (dot < 0) {
    out = cut.Left(kMaxShortName);
    return 1;
  }
  const CStringW extension = cut.Mid(dot);
  out = cut.Left(kMaxShortName - extension.GetLength()) + extension;
  return 1;
}
