// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's fixed layout, in pixels at 96 dpi; the panel of every form
// lies under it, above the status bar, while it is unfolded.

inline constexpr int kClientWidth = 338;
inline constexpr int kClientHeight = 294;
inline constexpr int kStatusTop = 272;
inline constexpr int kStatusPanelWidth = 50;
inline constexpr int kPanelHeight = 380;
