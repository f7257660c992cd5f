#include "service/runtime/stop_signal.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "testing/fake_clock.h"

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

TEST(TaskWait, EndsAtTheStopAWakeUpOrThePeriodOnTheTasksClock) {
  vantoro::testing::FakeClock clock;
  // The lambdas below capture the receiver, so it is a variable of its own: clang 14 captures no binding.
  auto signal = make_stop_signal();
  StopSender& sender = signal.first;
  StopReceiver& stop = signal.second;
  WakeSignal wake;

  // A wake-up raised while nobody waits ends the next wait at once, and only that one.
  wake.notify();
  wake.notify();
  EXPECT_EQ(wait_for_task(clock, stop, wake, milliseconds(300'000)), TaskWaitEnd::Wake);

  auto period =
      std::async(std::launch::async, [&] { return wait_for_task(clock, stop, wake, milliseconds(1000)); });
  ASSERT_TRUE(clock.wait_for_waiters(1));
  clock.advance(milliseconds(999));
  EXPECT_EQ(period.wait_for(milliseconds(50)), std::future_status::timeout);
  clock.advance(milliseconds(1));
  EXPECT_EQ(period.get(), TaskWaitEnd::Period);

  auto woken =
      std::async(std::launch::async, [&] { return wait_for_task(clock, stop, wake, milliseconds(1000)); });
  ASSERT_TRUE(clock.wait_for_waiters(1));
  wake.notify();
  EXPECT_EQ(woken.get(), TaskWaitEnd::Wake);

  auto stopped =
      std::async(std::launch::async, [&] { return wait_for_task(clock, stop, wake, milliseconds(1000)); });
  ASSERT_TRUE(clock.wait_for_waiters(1));
  sender.send(true);
  EXPECT_EQ(stopped.get(), TaskWaitEnd::Stop);
  // A raised stop ends every later wait at once, before a pending wake-up.
  wake.notify();
  EXPECT_EQ(wait_for_task(clock, stop, wake, milliseconds(1000)), TaskWaitEnd::Stop);
}

}  // namespace
}  // namespace vantoro::service
