// The legend of a response curve: it names every curve drawn besides the channels, in the curve's
// own pen, and is not there when only the channels are drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cmath>
#include <vector>

#include "ui/curves/CSpectrumCtl.h"
#include "ui/skin/SkinGeometry.h"

namespace vantrel {
namespace {

// Lighter than the legend's ground over the light test background, darker than any curve.
constexpr int kDark = 100;

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           40;
}

class CurveLegendTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.resize(360, 380);
        curve = new CSpectrumCtl(&m_host, 1770);
        curve->setGeometry(0, 0, 330, 360);
        const auto colors = SkinCurveColors();
        for (int c = 0; c < kChannelCount; ++c) {
            curve->SetChannelColor(c, colors[static_cast<std::size_t>(c)]);
        }
        setup.GroupEQFlag = 0x01;
        curve->SetSetup(&setup);
        curve->SetChannelCount(2);
        m_measured.Points = {{100, 80, {}}, {1000, 83, {}}, {10000, 80, {}}};
        m_host.show();
    }

    // The colours of the legend's swatches from the top, one per row that has a swatch line:
    // the pixels left of the names.
    std::vector<QColor> Swatches(const QImage& image) const {
        const QRect legend = curve->LegendRect();
        std::vector<QColor> found;
        int lastRow = -10;
        for (int y = legend.top(); y <= legend.bottom(); ++y) {
            for (int x = legend.left() + 4; x < legend.left() + 22; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.lightness() < kDark) continue;
                if (y - lastRow > 2) found.push_back(pixel);
                lastRow = y;
                break;
            }
        }
        return found;
    }

    // Pixels of `color` in the legend's names.
    int TextPixels(const QImage& image, const QColor& color) const {
        const QRect legend = curve->LegendRect();
        int count = 0;
        for (int y = legend.top(); y <= legend.bottom(); ++y) {
            for (int x = legend.left() + 26; x <= legend.right(); ++x) {
                if (Near(image.pixelColor(x, y), color)) ++count;
            }
        }
        return count;
    }

    SetupRecord setup;
    QWidget m_host;
    CSpectrumCtl* curve = nullptr;
    Measurement m_measured;
};

TEST_F(CurveLegendTest, NamesWhatIsDrawnBesidesTheChannels) {
    // The channels alone: their labels say which is which.
    QImage image = curve->grab().toImage();
    EXPECT_TRUE(curve->LegendRect().isEmpty());
    const QImage bare = image.copy(0, 0, 160, 60);

    struct Case {
        const char* drawn;
        bool measurement;
        bool pairSum;
        std::vector<QColor> swatches;
    };
    const Case cases[] = {
        {"measurement and predicted result",
         true,
         false,
         {CSpectrumCtl::kMeasurementColor, CSpectrumCtl::kPredictionColor}},
        {"pair sum", false, true, {CSpectrumCtl::kPairSumColor}},
        {"all three",
         true,
         true,
         {CSpectrumCtl::kMeasurementColor, CSpectrumCtl::kPredictionColor,
          CSpectrumCtl::kPairSumColor}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        curve->SetMeasurement(c.measurement ? std::optional(m_measured) : std::nullopt);
        curve->SetShowPairSum(c.pairSum);
        image = curve->grab().toImage();
        const QRect legend = curve->LegendRect();
        ASSERT_FALSE(legend.isEmpty());
        EXPECT_TRUE(curve->rect().contains(legend));
        const std::vector<QColor> swatches = Swatches(image);
        ASSERT_EQ(swatches.size(), c.swatches.size());
        for (std::size_t i = 0; i < swatches.size(); ++i) {
            EXPECT_TRUE(Near(swatches[i], c.swatches[i]))
                << i << ": " << swatches[i].name().toStdString();
            EXPECT_GT(TextPixels(image, c.swatches[i]), 20) << "a name in the curve's colour";
        }
        // Dark under the names, whatever lies beneath.
        EXPECT_LT(image.pixelColor(legend.right() - 1, legend.bottom() - 1).lightness(), kDark);
    }

    // Gone with the overlays.
    curve->SetMeasurement(std::nullopt);
    curve->SetShowPairSum(false);
    image = curve->grab().toImage();
    EXPECT_TRUE(curve->LegendRect().isEmpty());
    EXPECT_EQ(image.copy(0, 0, 160, 60), bare);
}

}  // namespace
}  // namespace vantrel
