/*
 * Checks the holder of a replaceable service: Get makes the default when nothing is installed,
 * Current only looks, and Set swaps the service and hands back the old one, with Id 0 marking the
 * default and 7 the replacement.
 */
#include <gtest/gtest.h>

#include <memory>

#include "security/runtime/installed_service.h"

namespace orvelle {
namespace {

struct IThing {
  virtual ~IThing() = default;
  virtual int Id() const = 0;
};
struct TDefaultThing final : IThing {
  int Id() const override { return 0; }
};
struct TOtherThing final : IThing {
  int Id() const override { return 7; }
};

TEST(InstalledService, DefaultOnFirstUseCurrentNeverMakesOne) {
  TInstalledService<IThing, TDefaultThing> service;
  // This must come before the first Get, which fills the holder and would hide a Current that
  // creates.
  EXPECT_EQ(service.Current(), nullptr);
  const auto first = service.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(service.Get(), first);
  EXPECT_EQ(service.Current(), first);

  const auto previous = service.Set(std::make_shared<TOtherThing>());
  EXPECT_EQ(previous, first);
  EXPECT_EQ(service.Get()->Id(), 7);

  // Emptied: Current stays empty, Get makes a fresh default.
  service.Set(nullptr);
  EXPECT_EQ(service.Current(), nullptr);
  const auto fresh = service.Get();
  EXPECT_EQ(fresh->Id(), 0);
  // A new object is expected, not the default from before the swap.
  EXPECT_NE(fresh, first);
}

TEST(InstalledService, StartsWithAnInitialService) {
  TInstalledService<IThing, TDefaultThing> service(std::make_shared<TOtherThing>());
  EXPECT_EQ(service.Current()->Id(), 7);
}

}  // namespace
}  // namespace orvelle
