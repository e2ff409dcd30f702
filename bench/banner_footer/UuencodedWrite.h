// The message model on one message whose plain body carries many uuencoded blocks, each of which becomes a part of
// the top level: the footer rule's work (open, demime, banner and footer, write) and the write alone of the message
// unchanged, at a number of blocks and at half of it, so that the ratios show whether the cost grows faster than
// the blocks.
#pragma once

namespace bench {
// Prints the timings and the two ratios; returns 0, or 1 when a message could not be opened or written.
int RunUuencodedWrite(int blocks, int rounds);
}  // namespace bench
