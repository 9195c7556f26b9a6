// The default skin drawn at build time (tools/MakeSkin.cpp): every section the windows read is
// there, and every picture it names exists and decodes.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/platform/IniFile.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The data folder named by VANTREL_BUILD_DATA_DIR; the skin file and every picture path it stores
// are resolved under it.
const fs::path kDataDir = VANTREL_BUILD_DATA_DIR;

// One family of skin sections: a nonzero count expands base into base0 up to base(count-1), so
// {"SetupBtn", 4} stands for SetupBtn0 to SetupBtn3.
struct SectionGroup {
    const char* base;
    int count;  // 0: one section named `base` itself
};

// Every section of the main window, the spectrum window and the backgrounds.
constexpr SectionGroup kSections[] = {
    {"MainBkg", 0},        {"EqBkg", 0},           {"SpBkg", 0},
    {"LogoBtn", 0},        {"MuteBtn", 0},         {"EQLoadBtn", 0},
    {"HomeBtn", 0},        {"WiFiBtn", 0},         {"ExitBtn", 0},
    {"OpenBtn", 0},        {"ResetBtn", 0},        {"StoreBtn", 0},
    {"SaveBtn", 0},        {"SetupBtn", 4},        {"GroupBtn", 3},
    {"GroupCtlBtn", 6},    {"LevelMuteBtn", 3},    {"LevelLockBtn", 3},
    {"LevelPlusBtn", 3},   {"LevelReduceBtn", 3},  {"HighPlusBtn", 3},
    {"HighReduceBtn", 3},  {"LowPlusBtn", 3},      {"LowReduceBtn", 3},
    {"HighONBtn", 3},      {"LowONBtn", 3},        {"HighLockBtn", 3},
    {"LowLockBtn", 3},     {"TimeONBtn", 6},       {"High6dBBtn", 3},
    {"High12dBBtn", 3},    {"High24dBBtn", 3},     {"High36dBBtn", 3},
    {"High48dBBtn", 3},    {"Low6dBBtn", 3},       {"Low12dBBtn", 3},
    {"Low24dBBtn", 3},     {"Low36dBBtn", 3},      {"Low48dBBtn", 3},
    {"ClipLedStc", 3},     {"TimeLedStc", 6},      {"TimeDlyKnob", 6},
    {"TimeAtnKnob", 6},    {"EQLoad2Btn", 0},      {"BypassBtn", 0},
    {"ZoomBtn", 0},        {"CEQFcyKnob", 4},      {"CEQQKnob", 4},
    {"CustmEQFader", 4},   {"CustmEQGainEdt", 4},  {"CustmEQQEdt", 4},
    {"CustmEQFreqEdt", 4}, {"CEQPassBtn", 4},      {"CEQLedStc", 4},
    {"EqGroupBtn", 6},     {"EQMuteBtn", 6},       {"Eq2GroupBtn", 3},
    {"EQBack2Btn", 0},     {"EQBypassBtn", 0},     {"EQZoomBtn", 0},
    {"EQResetBtn", 0},     {"EQBandFader", 0},     {"ModelStc", 0},
    {"ChStc", 6},          {"SpChStc", 6},         {"EQSpChStc", 6},
    {"ChCBox", 6},         {"ChFLMkStc", 6},       {"ChHPFStc", 6},
    {"ChLPFStc", 6},       {"ChDLYStc", 6},        {"ChTRIMStc", 6},
    {"ChEQStc", 6},        {"Prompt1Stc", 0},      {"Prompt2Stc", 0},
    {"VoltageStc", 0},     {"TempStc", 0},         {"RunTimeStc", 0},
    {"LevelEdit", 3},      {"HighPassEdit", 3},    {"LowPassEdit", 3},
    {"DlyTimeEdt", 6},     {"DlyDisEdt", 6},       {"TrimEdt", 6},
    {"EQBandFreqEdt", 0},  {"EQBandGainEdt", 0},   {"CHLevelBar", 6},
    {"SpectrumCurve", 0},  {"EQSpectrumCurve", 0}, {"ZoomSpectrumCurve", 0},
    {"SpDispChStc", 6},
};

class DefaultSkinTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test dereferences an
    // empty skin.
    void SetUp() override {
        skin = IniDocument::Load(kDataDir / "PNGRes" / "Res.Pic");
        ASSERT_TRUE(skin.has_value()) << "run the vantrel_skin target first";
    }

    // PathFromStored turns the stored text into a relative path; a missing or undecodable file
    // gives a null QImage, which the tests check with isNull.
    QImage Picture(const std::string& stored) const {
        return QImage(QString::fromStdString((kDataDir / PathFromStored(stored)).string()));
    }

    std::optional<IniDocument> skin;
};

// Each expanded section must have a Left key; a section with a FileName is a background and needs
// no width, while any other must have a Width above zero, and a missing Width reads as the default
// 0 and fails.
TEST_F(DefaultSkinTest, HoldsEverySectionTheWindowsRead) {
    for (const SectionGroup& group : kSections) {
        const int count = group.count == 0 ? 1 : group.count;
        for (int i = 0; i < count; ++i) {
            // For example {"GroupBtn", 3} yields GroupBtn0, GroupBtn1 and GroupBtn2, while
            // {"LogoBtn", 0} yields LogoBtn alone.
            const std::string name = group.count == 0 ? group.base : group.base + std::to_string(i);
            EXPECT_TRUE(skin->FindValue(name, "Left").has_value()) << name;
            const bool background = skin->FindValue(name, "FileName").has_value();
            EXPECT_TRUE(background || skin->GetInt(name, "Width", 0) > 0) << name;
        }
    }
    // The WiFi button's signal steps.
    for (int step = 0; step < 6; ++step) {
        // Steps 0 to 5 each need both a STA_name and an ALT_name picture.
        EXPECT_TRUE(skin->FindValue("WiFiBtn", "STA_name" + std::to_string(step)).has_value())
            << step;
        EXPECT_TRUE(skin->FindValue("WiFiBtn", "ALT_name" + std::to_string(step)).has_value())
            << step;
    }
}

// Picks out FileName and every key starting with STA_name or ALT_name (rfind at position 0 is a
// prefix test); the count above 200 keeps an almost empty skin from passing with nothing checked.
TEST_F(DefaultSkinTest, EveryNamedPictureDecodes) {
    int pictures = 0;
    for (const std::string& section : skin->SectionNames())
        for (const std::string& key : skin->KeyNames(section)) {
            if (key != "FileName" && key.rfind("STA_name", 0) != 0 && key.rfind("ALT_name", 0) != 0)
                continue;
            const std::string stored = skin->GetString(section, key, "");
            EXPECT_FALSE(Picture(stored).isNull()) << section << '.' << key << " = " << stored;
            ++pictures;
        }
    EXPECT_GT(pictures, 200);
}

// Only sections with a StepNum key count as knob strips; the default -1 tells a missing key apart
// from any count of zero or more.
TEST_F(DefaultSkinTest, KnobStripsHoldEveryFrame) {
    for (const std::string& section : skin->SectionNames()) {
        const long steps = skin->GetInt(section, "StepNum", -1);
        if (steps < 0) continue;
        const long height = skin->GetInt(section, "StepHeight", 0);
        const long centre = skin->GetInt(section, "FirstKHc", 0);
        EXPECT_GE(steps, 60) << section;
        // The widget's Height equals one frame, StepHeight, so it shows exactly one frame of the
        // strip at a time.
        EXPECT_EQ(skin->GetInt(section, "Height", 0), height) << section;
        for (const char* key : {"STA_name", "ALT_name"}) {
            const QImage strip = Picture(skin->GetString(section, key, ""));
            // The strip must reach past its last frame: the first centre, plus steps frames, plus
            // half a frame; with centre 10, 60 steps and height 40 that is 10 + 2400 + 20 = 2430
            // pixels.
            EXPECT_GE(strip.height(), centre + steps * height + height / 2)
                << section << '.' << key;
        }
    }
}

// Width must be at most 1361 and height at most 702, which leaves 38 of the 768 rows for a panel;
// the main and EQ pages share one size.
TEST_F(DefaultSkinTest, PagesFitALaptopScreenAndTheFileUsesCrlf) {
    const QImage main = Picture(skin->GetString("MainBkg", "FileName", ""));
    const QImage eq = Picture(skin->GetString("EqBkg", "FileName", ""));
    EXPECT_EQ(main.size(), eq.size());
    // The window adds 5 by 28 pixels of frame; a 1366 x 768 screen keeps room for a panel.
    EXPECT_LE(main.width() + 5, 1366);
    EXPECT_LE(main.height() + 28, 730);

    // Read in binary mode so a text-mode stream cannot translate the line endings before they are
    // checked.
    std::ifstream in(kDataDir / "PNGRes" / "Res.Pic", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            // The i > 0 test keeps a line feed at byte 0 from reading before the buffer, and
            // counts such a line feed as bare.
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }
}

// WCAG 2 relative luminance of an sRGB colour, and the contrast ratio of two colours.
double Luminance(const QColor& colour) {
    // Turns an 8-bit sRGB component into linear light, with the straight segment below 0.03928 and
    // the 2.4 power above it.
    auto linear = [](int component) {
        const double v = component / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Weights green most and blue least; white gives 1 and black gives 0.
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour always goes on top, so the argument order does not matter and the ratio
    // runs from 1 to 21; black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastRatio, MatchesTheWcagExamples) {
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // Grey 0x77 gives v = 0.4667, a linear value of about 0.1845, and 1.05 / 0.2345 = 4.48 against
    // white.
    EXPECT_NEAR(Contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Contrast(Qt::blue, QColor(0x1c, 0x23, 0x2c)), 1.84, 0.01);
}

// Each channel label, in the colour the skin gives it and in the channel colour the window gives a
// selected channel's label, keeps a contrast of 4.5:1 with every pixel of the panel or chip behind
// it (the chip's frame aside).
TEST_F(DefaultSkinTest, ChannelLabelsReadOnTheirPanels) {
    // Pairs each channel-label family with the background picture it sits on.
    const struct {
        const char* label;
        const char* background;
    } groups[] = {{"ChStc", "MainBkg"},
                  {"SpChStc", "MainBkg"},
                  {"EQSpChStc", "EqBkg"},
                  {"SpDispChStc", "SpBkg"}};
    const auto channelColours = SkinCurveColors();
    for (const auto& group : groups) {
        const QImage background = Picture(skin->GetString(group.background, "FileName", ""));
        ASSERT_FALSE(background.isNull()) << group.background;
        // Label rectangles are in window coordinates while the background image starts at its own
        // Left and Top, so each rectangle is moved by minus that origin into image pixels.
        const QPoint origin(static_cast<int>(skin->GetInt(group.background, "Left", 0)),
                            static_cast<int>(skin->GetInt(group.background, "Top", 0)));
        for (int c = 0; c < 6; ++c) {
            const std::string section = group.label + std::to_string(c);
            // Shrinking by 2 pixels on every side leaves the chip's frame out of the pixels
            // tested.
            const QRect rect = QRect(static_cast<int>(skin->GetInt(section, "Left", 0)),
                                     static_cast<int>(skin->GetInt(section, "Top", 0)),
                                     static_cast<int>(skin->GetInt(section, "Width", 0)),
                                     static_cast<int>(skin->GetInt(section, "Height", 0)))
                                   .translated(-origin)
                                   .adjusted(2, 2, -2, -2);
            // Keeps every pixelColor call below inside the image.
            ASSERT_TRUE(background.rect().contains(rect)) << section;
            const QColor skinColour(static_cast<int>(skin->GetInt(section, "FontCollorR", 0)),
                                    static_cast<int>(skin->GetInt(section, "FontCollorG", 0)),
                                    static_cast<int>(skin->GetInt(section, "FontCollorB", 0)));
            const QColor selected = channelColours[static_cast<std::size_t>(c)];
            // The skin must give each label the same colour the window uses for that channel when
            // selected.
            EXPECT_EQ(skinColour, selected) << section;
            for (const QColor& text : {skinColour, selected}) {
                // Starts at 21, the highest possible ratio, so the first pixel already lowers it;
                // the worst pixel is kept for the failure message.
                double worst = 21.0;
                QColor worstPixel;
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    for (int x = rect.left(); x <= rect.right(); ++x) {
                        const QColor pixel = background.pixelColor(x, y);
                        // Checks every pixel inside the rectangle rather than an average, so a
                        // single dark or light spot behind the text fails.
                        if (Contrast(text, pixel) < worst) {
                            worst = Contrast(text, pixel);
                            worstPixel = pixel;
                        }
                    }
                }
                EXPECT_GE(worst, 4.5) << section << ": " << text.name().toStdString() << " on "
                                      << worstPixel.name().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
