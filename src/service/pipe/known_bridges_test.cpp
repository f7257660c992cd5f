#include "service/pipe/known_bridges.h"

#include <gtest/gtest.h>

namespace vantoro::service {
namespace {

TEST(KnownBridges, AProcessIsKnownByItsIdAndItsInstanceTogether) {
  KnownBridges bridges;
  bridges.remember({7, 100}, "chrome.exe");
  EXPECT_EQ(bridges.browser_of({7, 100}), "chrome.exe");
  // A later process with the same id, and another id with the same instance (two starts in one tick).
  EXPECT_EQ(bridges.browser_of({7, 101}), std::nullopt);
  EXPECT_EQ(bridges.browser_of({8, 100}), std::nullopt);
  // A process that had ended before it was looked at.
  EXPECT_EQ(bridges.browser_of({7, std::nullopt}), std::nullopt);
  bridges.remember({9, std::nullopt}, "firefox.exe");
  EXPECT_EQ(bridges.size(), 1u);
}

TEST(KnownBridges, WhenFullTheOneKeptLongestGoes) {
  KnownBridges bridges(2);
  bridges.remember({1, 1}, "chrome.exe");
  bridges.remember({2, 2}, "msedge.exe");
  bridges.remember({1, 1}, "chrome.exe");  // already known: kept once
  bridges.remember({3, 3}, "firefox.exe");
  EXPECT_EQ(bridges.size(), 2u);
  EXPECT_EQ(bridges.browser_of({1, 1}), std::nullopt);
  EXPECT_EQ(bridges.browser_of({2, 2}), "msedge.exe");
  EXPECT_EQ(bridges.browser_of({3, 3}), "firefox.exe");
}

}  // namespace
}  // namespace vantoro::service
