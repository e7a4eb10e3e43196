#pragma once
// Windows that take messages by number, and the message types.

#include <cstdint>

namespace platform {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A window that can be sent messages; its address is its handle.
class TWindow {
public:
  virtual ~TWindow() = default;
  // Handles message `msg` at once and returns its result.
  virtual LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

using HWND = TWindow*;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

inline LRESULT SendMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return window ? window->Perform(msg, wParam, lParam) : 0;
}

}  // namespace platform
