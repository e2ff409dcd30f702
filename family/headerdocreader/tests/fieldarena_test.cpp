// The room for a header block's list entries: slots apart and aligned across blocks, given-back slots reused,
// requests it does not serve left to the heap, and a block's fields kept whole while they come and go.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/FieldArena.h"

namespace {

TEST(FieldArena, SlotsStayApartAlignedAndAreReused) {
  for (const size_t size : {size_t{8}, size_t{24}, size_t{160}, size_t{200}}) {
    FieldArena arena;
    std::vector<unsigned char*> slots;
    for (int i = 0; i < 40; ++i) {
      auto* slot = static_cast<unsigned char*>(arena.Take(size));
      ASSERT_NE(slot, nullptr) << size;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % alignof(std::max_align_t), 0u) << size;
      std::memset(slot, i, size);
      slots.push_back(slot);
    }
    for (size_t i = 0; i < slots.size(); ++i)
      for (size_t k = 0; k < size; ++k) ASSERT_EQ(slots[i][k], static_cast<unsigned char>(i)) << size << " " << i;
    EXPECT_EQ(arena.Take(size + 1), nullptr) << "another size is not served";
    const std::set<void*> given{slots[3], slots[17], slots[39]};
    for (void* slot : given) arena.Give(slot);
    std::set<void*> again;
    for (size_t i = 0; i < given.size(); ++i) again.insert(arena.Take(size));
    EXPECT_EQ(again, given) << size;
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size()) << size;
  }
}

// Containers of other entry sizes, or asking for more than one entry, share an arena's allocator but get their
// room from the heap (a slot handed to them and then freed to the heap would be caught by the sanitizer).
TEST(FieldArena, AllocatorLeavesOtherRequestsToTheHeap) {
  FieldArena arena;
  std::list<std::string, FieldArena::Allocator<std::string>> names{FieldArena::Allocator<std::string>(arena)};
  std::vector<int, FieldArena::Allocator<int>> numbers{FieldArena::Allocator<int>(arena)};
  std::vector<std::string, FieldArena::Allocator<std::string>> one{FieldArena::Allocator<std::string>(arena)};
  for (int i = 0; i < 30; ++i) {
    names.push_back("name " + std::to_string(i) + std::string(40, 'x'));
    numbers.push_back(i);
    if (i % 3 == 0) names.pop_front();
  }
  one.reserve(1);  // one entry of a size other than the list's
  one.push_back("x");
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "name 10" + std::string(40, 'x'));
  EXPECT_EQ(numbers.back(), 29);
  EXPECT_EQ(one.front(), "x");
}

// Fields read, removed and added again many times over (entries reused from the arena and taken anew) keep
// their order and bytes, in the block and in its copy.
TEST(FieldArena, BlockFieldsComeAndGo) {
  std::string block;
  for (int i = 0; i < 20; ++i) block += "X-" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
  block += "\r\n";
  CKYRHeaderParser p(1);
  ASSERT_EQ(p.Read(block.data(), static_cast<int>(block.size())), static_cast<int>(block.size()));
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    if (i % 2 == 1) continue;
    expected += "X-" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 1; i < 20; i += 2) EXPECT_EQ(p.DeleteField(("X-" + std::to_string(i)).c_str()), 1);
    for (int i = 1; i < 20; i += 2) {
      auto* field = new Field(("X-" + std::to_string(i)).c_str());
      *field->GetBody()->GetStringBuffer() = ("w" + std::to_string(round)).c_str();
      p.AppendField(field);
    }
  }
  for (int i = 1; i < 20; i += 2) expected += "X-" + std::to_string(i) + ": w2\r\n";
  expected += "\r\n";
  CBufferEx<char> out;
  p.Write(out, true, true);
  EXPECT_EQ(std::string(out.View()), expected);
  std::unique_ptr<CKYRHeaderParser> copy(p.Clone());
  EXPECT_EQ(p.DeleteField("X-0"), 1);
  CBufferEx<char> copied;
  copy->Write(copied, true, true);
  EXPECT_EQ(std::string(copied.View()), expected);
}

}  // namespace
