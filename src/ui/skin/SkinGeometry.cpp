/*
 * Turns skin-file integers into Qt geometry, fonts and colours by reading keys through SkinReader
 * and bounding them before they reach Qt. It also hands out the fixed channel colours and fixes a
 * window's size to its background.
 */
#include "ui/skin/SkinGeometry.h"

#include <QWidget>
#include <algorithm>

#include "ui/controls/CTpStatic.h"
#include "ui/skin/SkinColours.h"
#include "ui/skin/SkinReader.h"

namespace vantrel {

namespace {
// 1 << 20 is 1048576, well inside int, so the casts after clamping are exact:
// SkinCoordinate(5000000) gives 1048576 and SkinCoordinate(-5000000) gives -1048576.
constexpr long long kMaxCoordinate = 1 << 20;
}  // namespace

int SkinCoordinate(long long value) {
    return static_cast<int>(std::clamp(value, -kMaxCoordinate, kMaxCoordinate));
}

int SkinExtent(long long value) {
    return static_cast<int>(std::clamp(value, 0LL, kMaxCoordinate));
}

QRect ReadSkinRect(const SkinReader& skin, const std::string& section) {
    return QRect(SkinCoordinate(skin.ReadSkinInt(section, "Left")),
                 SkinCoordinate(skin.ReadSkinInt(section, "Top")),
                 SkinExtent(skin.ReadSkinInt(section, "Width")),
                 SkinExtent(skin.ReadSkinInt(section, "Height")));
}

QFont ReadSkinFont(const SkinReader& skin, const std::string& section) {
    return SkinFont(skin.ReadSkinInt(section, "FontHeight"), skin.ReadSkinInt(section, "FontWidth"),
                    skin.ReadSkinInt(section, "FontWeight"),
                    skin.ReadSkinString(section, "FontName"));
}

QColor ReadSkinFontColor(const SkinReader& skin, const std::string& section) {
    return skin.ReadSkinColor(section, "FontCollorR", "FontCollorG", "FontCollorB");
}

std::array<QColor, kChannelCount> SkinCurveColors() { return skincolour::kChannelColours; }

void SizeWindowToBackground(QWidget* window, QSize pictureSize) {
    // expandedTo raises any negative dimension to 0, so (-5, 300) becomes (0, 300); setFixedSize
    // pins the minimum and maximum size alike.
    window->setFixedSize(pictureSize.expandedTo(QSize(0, 0)));
}

}  // namespace vantrel
