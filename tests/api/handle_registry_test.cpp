#include "api/handle_registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace tessel {
namespace {

// Handles are only compared, never read: the addresses of a plain array serve as handles.
std::array<char, 2 * HandleRegistryT::kRecentHandles + 2> handles;

const void* Handle(size_t i) { return &handles[i]; }

// An address stays recent while any of its registrations is among the last kRecentHandles,
// and stops being recent with the registration after that.
TEST(HandleRegistry, AnAddressIsRecentWhileOneOfItsRegistrationsIsInTheRing) {
  HandleRegistryT& registry = HandleRegistryT::Instance();
  const size_t ring = HandleRegistryT::kRecentHandles;
  const void* twice = Handle(0);
  registry.Add(twice, HandleKind::kVector);
  registry.Add(Handle(1), HandleKind::kVector);
  registry.Add(twice, HandleKind::kVector);
  for (size_t i = 2; i + 1 < ring; ++i) registry.Add(Handle(i), HandleKind::kVector);
  // The ring is full: twice, 1, twice, then 2 to ring - 2.
  struct Step {
    size_t added;  // registrations of fresh handles before the question
    const void* asked;
    bool recent;
  };
  const Step steps[] = {
      {0, twice, true}, {0, Handle(1), true}, {1, twice, true},  {0, Handle(1), true},
      {1, Handle(1), false}, {0, twice, true}, {1, twice, false}, {0, Handle(2), true},
  };
  size_t next = ring - 1;
  for (const Step& step : steps) {
    for (size_t i = 0; i < step.added; ++i) registry.Add(Handle(next++), HandleKind::kVector);
    EXPECT_EQ(registry.RecentlyHanded(step.asked), step.recent) << "after " << next;
  }
  for (size_t i = 0; i < next; ++i) registry.Remove(Handle(i));
}

// A vector handle's block that is freed is not handed out again by the next kRecentHandles
// blocks made and freed, even once its address has left the ring of recent handles.
TEST(HandleRegistry, AFreedVectorBlockWaitsWhileLaterBlocksComeAndGo) {
  HandleRegistryT& registry = HandleRegistryT::Instance();
  constexpr size_t kBytes = 96;
  void* stale = NewHandleBlock(kBytes);
  ASSERT_NE(stale, nullptr);
  registry.Add(stale, HandleKind::kVector);
  registry.Remove(stale);
  FreeHandleBlock(stale);
  for (size_t i = 0; i < HandleRegistryT::kRecentHandles; ++i) {
    registry.Add(Handle(i), HandleKind::kManager);
    registry.Remove(Handle(i));
  }
  ASSERT_FALSE(registry.RecentlyHanded(stale));
  for (size_t i = 0; i + 1 < HandleRegistryT::kRecentHandles; ++i) {
    void* block = NewHandleBlock(kBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, stale) << "block " << i;
    FreeHandleBlock(block);
  }
}

}  // namespace
}  // namespace tessel
