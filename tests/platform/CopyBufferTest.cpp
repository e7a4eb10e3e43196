// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CopyBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VARNELO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNELO_SANITIZED 1
#endif
#endif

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

// The buffer starts on a huge-page boundary, so that a system with
// transparent huge pages can back it by whole huge pages. Whether it does
// (the madvise is only advice, and the system's setting may be "never") is
// the system's choice, and not checked here. Sanitised builds take the
// buffer from the heap, where the sanitiser sees every byte.
TEST(CopyBufferTest, StartsOnAHugePageBoundary) {
#ifdef VARNELO_SANITIZED
  GTEST_SKIP() << "an address-sanitised build takes the buffer from the heap";
#else
  for (const std::size_t size : {std::size_t{1}, kHuge, kHuge + 1}) {
    const TCopyBuffer buffer(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % kHuge, 0u) << size;
  }
#endif
}

}  // namespace
