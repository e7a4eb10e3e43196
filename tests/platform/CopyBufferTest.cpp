// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CopyBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::TCopyBuffer;

constexpr std::size_t kHuge = TCopyBuffer::kHugePageSize;

// Every byte of the buffer is there to write and read back, and nothing of
// it is given back early, whatever the size's relation to a huge page.
TEST(CopyBufferTest, EveryByteHoldsWhatWasWritten) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096} + 3, kHuge - 1, kHuge,
                                 kHuge + 1, 3 * kHuge + 4096}) {
    SCOPED_TRACE(size);
    const TCopyBuffer buffer(size);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), size);
    for (std::size_t i = 0; i < size; ++i) buffer.Data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i) wrong += buffer.Data()[i] != static_cast<std::uint8_t>(i * 7 + 1);
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
