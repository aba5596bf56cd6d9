#include "support/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace dunra {

TEST(Channel, ClosesWhenLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  auto tx2 = tx;
  tx.send(1);
  tx.reset();
  tx2.send(2);
  tx2.reset();
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, SendFailsWhenReceiverGone) {
  auto [tx, rx] = make_channel<int>(1);
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

TEST(Channel, BoundedTrySendAndTimeout) {
  auto [tx, rx] = make_channel<int>(1);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_FALSE(tx.try_send(2));
  EXPECT_EQ(rx.recv_timeout(std::chrono::milliseconds(1)).second, 1);
  EXPECT_EQ(rx.recv_timeout(std::chrono::milliseconds(1)).first, RecvStatus::Timeout);
}

TEST(Channel, BoundedSendWaitsForRoom) {
  auto [tx, rx] = make_channel<int>(1);
  tx.send(1);
  std::thread t([tx = tx]() mutable { tx.send(2); });
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  t.join();
}

}  // namespace dunra
