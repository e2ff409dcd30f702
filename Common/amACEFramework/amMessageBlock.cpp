// Views of caller buffers.
#include "Common/amACEFramework/amMessageBlock.h"

#include <algorithm>

// The read position is clamped to length(), so it never passes the write position: with 3 unread
// bytes, rd_ptr(5) advances by 3.
void amMessageBlock::rd_ptr(size_t n) { m_pRead += std::min(n, length()); }

// Clamped to space() the same way, so wr_ptr never passes base() + size().
void amMessageBlock::wr_ptr(size_t n) { m_pWrite += std::min(n, space()); }

void amMessageBlock::release() { *this = amMessageBlock(); }
