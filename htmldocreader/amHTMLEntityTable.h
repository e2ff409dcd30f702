// The named character references the parser knows: the 252 entities of HTML 4.01 with their code points, except
// that "nbsp" gives a plain space and "shy" gives nothing (code point 0).
#pragma once

#include <cstdint>
#include <string_view>

struct amHTMLEntity {
  std::string_view name;  // without '&' and ';'
  uint32_t codePoint;
};


namespace amHTMLEntityTable {
int Count();
const amHTMLEntity& At(int index);
}  // namespace amHTMLEntityTable
