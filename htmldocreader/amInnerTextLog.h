// The text gathered for open gathering elements ("a", "area", "object", "title") during one parse. Every such
// element receives exactly the visible bytes written while it is open, so each one's inner text is a window of
// one shared log: from the log's size when it opened, up to its size when it closed, at most 4,096 bytes. One
// log serves any number of open elements (20,000 unclosed <area>s before 1 MB of text hold 1 MB, not 80 MB);
// the records that show a window share the log and keep it alive after the parse.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class amInnerTextLog {
 public:
  size_t Size() const { return m_text ? m_text->size() : 0; }
  void Append(std::string_view bytes) {
    if (!m_text) m_text = std::make_shared<std::string>();
    m_text->append(bytes);
  }
  std::string_view View(size_t start, size_t length) const {
    return m_text ? std::string_view(*m_text).substr(start, length) : std::string_view();
  }
  std::shared_ptr<const std::string> Share() const { return m_text; }
  // A new, empty log; records keep the old one.
  void Reset() noexcept { m_text.reset(); }

 private:
  std::shared_ptr<std::string> m_text;
};
