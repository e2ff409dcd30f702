// Lengths of the folders the services write below.
#pragma once

class amSubFolderUtils {
 public:
  // The longest folder path (with its trailing "/") that still leaves room for the deepest name the
  // services create below a folder, the longer of the receive service's "tmp/o<GUID>.tmp" and a queue
  // hand-off renamed with a second GUID, "o<GUID>_<GUID>.msg". PATH_MAX counts the closing NUL.
  static int CalcFolderPathMaxLen();
  // That deepest name, relative to the folder.
  static int DeepestNameLength();
};
