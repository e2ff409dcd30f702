// The grid's stored colours, each first taken from a system colour. A colour the caller left alone follows its
// system colour when the system's colours change; one the caller set stays.
#pragma once

#include <array>
#include <functional>

#include "platform/ui/UiConstants.h"

class GridColours {
 public:
  enum Which { kText, kTextBk, kFixedText, kFixedBk, kShadow, kCount };
  using SystemColour = std::function<COLORREF(int index)>;

  explicit GridColours(SystemColour system);
  COLORREF Get(Which which) const { return entries_[which].colour; }
  void Set(Which which, COLORREF colour) { entries_[which].colour = colour; }
  // Reads again each colour that still equals the system colour it was taken from.
  void Reread();

 private:
  struct Entry {
    int index;        // the system colour it comes from
    COLORREF taken;   // that colour's value when last read
    COLORREF colour;  // the colour in use
  };
  SystemColour system_;
  std::array<Entry, kCount> entries_;
};
