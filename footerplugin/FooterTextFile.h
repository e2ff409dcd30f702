// The footer pages' text files: read and written through family/kyr/TextFile.h; this adds the message the
// pages show for a file error.
#pragma once

#include "family/kyr/TextFile.h"
#include "platform/afx/CString.h"

namespace footerfile {

// The message of a file error, text 6307: "Encountered File exception '<cause>' accessing file: <name>".
CString FileErrorText(int cause, const CString& fileName);

}  // namespace footerfile
