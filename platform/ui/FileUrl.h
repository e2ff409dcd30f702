// File URLs as the shell's opener reads and writes them: the local path a URL names, and the URL of a path.
#pragma once

#include <string>

namespace amui {

// The path of a "file://" URL (scheme in any case) whose host is empty or "localhost" (in any case),
// percent-decoded, and what follows a '#' (with the '#'). False for any other host, a path that is not
// absolute, a query, an escape that is not two hex digits, and an escaped NUL.
bool LocalPathOfFileUrl(const std::string& url, std::string& path, std::string& fragment);

// The "file://" URL of an absolute path: every byte but letters, digits, "-._~" and '/' percent-encoded, so a
// reader that decodes it finds exactly `path`.
std::string FileUrlOf(const std::string& path);

}  // namespace amui
