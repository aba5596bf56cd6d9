#include <gtest/gtest.h>

#include <cstdlib>

TEST(TestDesktop, HasItsOwnDisplay) { ASSERT_NE(std::getenv("DISPLAY"), nullptr); }
