// The text gathered for open gathering elements ("a", "area", "object", "title") during one parse. Every such
// element receives exactly the visible bytes written while it is open, so each one's inner text is a window of
// one shared log: from the log's size when it opened, up to its size when it closed, at most 4,096 bytes. One
// log serves any number of open elements (20,000 unclosed <area>s before 1 MB of text hold 1 MB, not 80 MB);
// the records that show a window share the log and keep it alive after the parse.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class amInnerTextLog {
 public:
  size_t Size() const { return m_text ? m_text->size() : 0; }
  void Append(std::string_view bytes) {
    if (!m_text) {
      m_text = std::make_shared<std::string>();
      // Room for the most the parse can write at once: growing by copies would touch every page twice.
      m_text->reserve(std::max(m_expected, bytes.size()));
    }
    m_text->append(bytes);
  }
  std::string_view View(size_t start, size_t length) const {
    return m_text ? std::string_view(*m_text).substr(start, length) : std::string_view();
  }
  std::shared_ptr<const std::string> Share() const { return m_text; }
  // A new, empty log; records keep the old one. `expected` bounds what it will likely hold (the visible text
  // cannot outgrow the document): room is reserved, not touched.
  void Reset(size_t expected = 0) noexcept {
    m_text.reset();
    m_expected = expected;
  }

 private:
  std::shared_ptr<std::string> m_text;
  size_t m_expected = 0;
};
