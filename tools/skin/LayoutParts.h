#pragma once

// The columns and bands the pages are laid out on, the text styles they share, and the parts of
// the layout built outside Layout.cpp.

#include <QColor>

#include "Skin.h"
#include "SkinBuilder.h"

namespace makeskin {

inline constexpr int kMargin = 14;
inline constexpr int kColumnWidth = 202;
inline constexpr int kColumnGap = 8;
inline int ColumnX(int column) { return kMargin + column * (kColumnWidth + kColumnGap); }

// Vertical bands of the two pages.
inline constexpr int kHeaderBottom = 56;
inline constexpr int kCardTop = 62, kCardHeight = 98;
inline constexpr int kDelayTop = 168, kDelayHeight = 140;
inline constexpr int kStripTop = kDelayTop + kDelayHeight + 8;
inline constexpr int kStatusTop = 654;
inline constexpr int kEqRowTop = 168, kEqRowBHeight = 230;
inline constexpr int kEqRowBTop = kStatusTop - 6 - kEqRowBHeight;

inline constexpr int kBandPitch = 25;
inline constexpr int kBandThumbHeight = 12;
inline constexpr int kGainThumbHeight = 16;

const TextStyle kValueStyle{11, false, kValueText};
const TextStyle kEditStyle{12, false, QColor(0xee, 0xf1, 0xf5)};
const TextStyle kSmallEditStyle{11, false, QColor(0xee, 0xf1, 0xf5)};
const TextStyle kPointEditStyle{10, false, QColor(0xee, 0xf1, 0xf5)};
const TextStyle kPromptStyle{11, false, QColor(0xc2, 0xcb, 0xd6)};
const TextStyle kStatusStyle{12, true, kValueText};

// The EQ page: curve, graphic bands, custom points and their captions.
void BuildEqPage(SkinBuilder& b);
// The spectrum window: its own page of the table.
void BuildSpectrumWindow(SkinBuilder& b);

}  // namespace makeskin
