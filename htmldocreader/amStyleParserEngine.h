// Reads the small part of CSS the parser understands from "style" elements and "style" attributes: rules whose
// selectors are a tag name, a tag name with one class, a class or an id, and declarations whose values are plain
// words (colours, sizes). Anything else is dropped rather than guessed: a selector list with any other part
// drops its whole rule, a declaration with any other value drops that declaration, "@" rules are skipped.
// Reading is linear in the text. With a budget, reading stops where the budget is spent and what was not yet
// complete is dropped.
#pragma once

#include <cstddef>
#include <string_view>

#include "htmldocreader/StyleTypes.h"

class amParseBudget;

class amStyleParserEngine {
 public:
  // The text of a "style" element, "<!--" and "-->" markers allowed around it. False when nothing but white
  // space and markers is there.
  static bool ParseStyleBlock(std::string_view text, StyleRules& store, amParseBudget* budget = nullptr);
  // Rules one after another until the text ends or a rule cannot be read. False when a rule could not be read.
  static bool ParseStyleSheet(std::string_view text, StyleRules& store, amParseBudget* budget = nullptr);
  // One declaration block from `position` up to its '}' (outside quotes and comments); `position` moves past
  // it. False when the block does not end with '}'.
  static bool ParseDeclarations(std::string_view text, size_t& position, StyleProperties& properties,
                                amParseBudget* budget = nullptr);
  // A "style" attribute's declarations: up to the first '}' outside quotes and comments, or to the end of the
  // text. False when the budget ran out.
  static bool ParseAttributeDeclarations(std::string_view text, StyleProperties& properties,
                                         amParseBudget* budget = nullptr);
};
