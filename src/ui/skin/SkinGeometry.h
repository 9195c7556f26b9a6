#pragma once

// What every skinned window reads the same way from a section: its rectangle, its font and font
// colour, the curve colours, and the window's size from its background picture.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <array>
#include <string>

#include "core/model/ParameterModel.h"

class QWidget;

namespace vantrel {

class SkinReader;

// Coordinates far beyond any screen are a typing slip; keeping them small keeps the rectangle
// arithmetic (here and in Qt) clear of overflow. A negative size is none.
int SkinCoordinate(long long value);
int SkinExtent(long long value);

// "Left", "Top", "Width" and "Height" of `section`.
QRect ReadSkinRect(const SkinReader& skin, const std::string& section);
// "FontHeight", "FontWidth", "FontWeight" and "FontName".
QFont ReadSkinFont(const SkinReader& skin, const std::string& section);
// "FontCollorR", "FontCollorG" and "FontCollorB".
QColor ReadSkinFontColor(const SkinReader& skin, const std::string& section);

// The colours of the response curves' channels 1 to 6.
std::array<QColor, kChannelCount> SkinCurveColors();

// The window is sized to its page's background: the picture's size is the client size, and the
// frame and caption around it are the window manager's. An empty picture leaves an empty client
// area. The window does not move: the backgrounds' "Left" and "Top" place nothing.
void SizeWindowToBackground(QWidget* window, QSize pictureSize);

}  // namespace vantrel
