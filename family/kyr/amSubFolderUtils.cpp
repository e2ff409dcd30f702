// Folder length limits; see amSubFolderUtils.h.
#include "family/kyr/amSubFolderUtils.h"

#include <climits>

namespace {

constexpr int kGuidLength = 36;  // without braces
constexpr int kTemporaryFile = 4 + 1 + kGuidLength + 4;                // "tmp/o<GUID>.tmp"
constexpr int kRenamedHandOff = 1 + kGuidLength + 1 + kGuidLength + 4;  // "o<GUID>_<GUID>.msg"
// The temporary name is 4+1+36+4 = 45 characters and the renamed hand-off is 1+36+1+36+4 = 78, so
// the deepest name is 78.
constexpr int kDeepestName = kTemporaryFile > kRenamedHandOff ? kTemporaryFile : kRenamedHandOff;

}  // namespace

int amSubFolderUtils::DeepestNameLength() { return kDeepestName; }

// One is kept for the closing NUL. With a PATH_MAX of 4096 this gives 4096 − 1 − 78 = 4017.
int amSubFolderUtils::CalcFolderPathMaxLen() { return PATH_MAX - 1 - kDeepestName; }
