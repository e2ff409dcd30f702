// The grid's stored colours against a changing system scheme: what follows the system and what stays.
#include <gtest/gtest.h>

#include <map>

#include "Common/Gui/GridCtrl/GridColours.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {

TEST(GridColours, UnchangedColoursFollowTheSystemAndSetOnesStay) {
  std::map<int, COLORREF> scheme = {{COLOR_WINDOWTEXT, 0x000001}, {COLOR_WINDOW, 0xFFFFFE},
                                    {COLOR_BTNFACE, 0xF0F0F0}, {COLOR_BTNSHADOW, 0xA0A0A0}};
  GridColours colours([&scheme](int index) { return scheme.at(index); });
  struct Start { GridColours::Which which; COLORREF value; };
  for (Start k : {Start{GridColours::kText, 0x000001}, Start{GridColours::kTextBk, 0xFFFFFE},
                  Start{GridColours::kFixedText, 0x000001}, Start{GridColours::kFixedBk, 0xF0F0F0},
                  Start{GridColours::kShadow, 0xA0A0A0}})
    EXPECT_EQ(colours.Get(k.which), k.value) << k.which;

  colours.Set(GridColours::kTextBk, 0x123456);
  colours.Set(GridColours::kShadow, 0xA0A0A0);  // set to what the system has: still the system's
  scheme = {{COLOR_WINDOWTEXT, 0x0000FF}, {COLOR_WINDOW, 0x202020}, {COLOR_BTNFACE, 0x303030},
            {COLOR_BTNSHADOW, 0x404040}};
  colours.Reread();
  struct After { GridColours::Which which; COLORREF value; };
  for (After k : {After{GridColours::kText, 0x0000FF}, After{GridColours::kTextBk, 0x123456},
                  After{GridColours::kFixedText, 0x0000FF}, After{GridColours::kFixedBk, 0x303030},
                  After{GridColours::kShadow, 0x404040}})
    EXPECT_EQ(colours.Get(k.which), k.value) << k.which;

  // A second change: the followers take it again, measured against what they took last time.
  scheme[COLOR_BTNFACE] = 0x505050;
  colours.Reread();
  EXPECT_EQ(colours.Get(GridColours::kFixedBk), 0x505050u);
  EXPECT_EQ(colours.Get(GridColours::kTextBk), 0x123456u);
}

}  // namespace AM_UNITY_ID
}  // namespace
