#include "service/runtime/stop_signal.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantoro::service {
namespace {

using std::chrono::milliseconds;

TEST(StopSignal, EveryReceiverSeesEachSendOnce) {
  auto [sender, first] = make_stop_signal();
  StopReceiver second = sender.subscribe();
  EXPECT_FALSE(first.value());
  EXPECT_FALSE(first.changed());

  std::thread waiter([receiver = second]() mutable { receiver.wait_changed(); });
  sender.send(true);
  waiter.join();

  EXPECT_TRUE(first.value());
  EXPECT_TRUE(first.wait_changed_for(milliseconds(0)));
  EXPECT_FALSE(first.wait_changed_for(milliseconds(0)));
  // A second stop is a further change, also when the value stays true.
  sender.send(true);
  EXPECT_TRUE(first.changed());
}

TEST(StopSignal, ACopyKeepsWhatItsOriginalHadSeen) {
  auto [sender, receiver] = make_stop_signal();
  sender.send(true);
  StopReceiver copy = receiver;
  EXPECT_TRUE(copy.changed());
}

TEST(StopSignal, SendWithoutReceiversStoresNothing) {
  StopSender sender = make_stop_signal().first;  // its receiver is gone with the pair
  sender.send(true);
  // A receiver made afterwards would see a stored value.
  EXPECT_FALSE(sender.subscribe().value());
}

TEST(StopSignal, ASenderGoneCountsAsChange) {
  auto pair = make_stop_signal();
  StopReceiver receiver = pair.second;
  { StopSender gone = std::move(pair.first); }
  EXPECT_TRUE(receiver.changed());
  EXPECT_TRUE(receiver.wait_changed_for(milliseconds(0)));
  EXPECT_FALSE(receiver.value());
}

TEST(WakeSignal, KeepsAtMostOnePendingWake) {
  WakeSignal wake;
  EXPECT_FALSE(wake.wait_for(milliseconds(0)));
  wake.notify();
  wake.notify();
  EXPECT_TRUE(wake.wait_for(milliseconds(0)));
  EXPECT_FALSE(wake.wait_for(milliseconds(0)));
}

}  // namespace
}  // namespace vantoro::service
