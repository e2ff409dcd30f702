// The writer on one very wide message (one multipart of many small parts): a write that rebuilds the multipart
// for a banner and footer beside a write of the same message unchanged, and the unchanged write at half the
// parts, so that both ratios show whether the writer's cost grows faster than the part count.
#pragma once

namespace bench {
// Prints the timings and the two ratios; returns 0, or 1 when a message could not be opened or written.
int RunWideWrite(int parts, int rounds);
}  // namespace bench
