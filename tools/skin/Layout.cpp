/*
 * Builds the complete default skin. BuildSkin runs one builder function per screen region over a
 * shared SkinBuilder, then moves the finished skin out of it. Each region adds panels, bars, notes
 * and named controls, and marks every item for the main page, the EQ page, both pages or the
 * spectrum window. Many rects are worked out from one another, from the column grid or from a
 * running cursor, so moving one control can shift its neighbours. Artwork is registered as a path
 * plus a lambda that draws it. Header group captions are added only after every header control
 * exists, because each caption is sized from controls it looks up by section name.
 */
#include "Layout.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <utility>

#include "LayoutParts.h"
#include "Palette.h"
#include "SkinBuilder.h"
#include "core/model/ParameterModel.h"

namespace makeskin {

namespace {

// Fills the full-width top bar shown on both pages: the logo at the left, the key groups after it,
// then the model label and the link indicator at the right edge.
void BuildHeader(SkinBuilder& b) {
    b.AddBar(kBoth, QRect(0, 0, kPageWidth, kHeaderBottom));
    Control logo;
    logo.section = QStringLiteral("LogoBtn");
    logo.kind = Kind::Button;
    logo.pages = kBoth;
    logo.rect = QRect(kMargin, 8, 214, 40);
    // Both sta and alt get the same picture, so the logo has one look in either state.
    logo.sta = logo.alt = b.Picture(QStringLiteral("PNGRes\\Buttons\\Logo.png"),
                                    [] { return LogoImage(QSize(214, 40)); });
    b.Add(logo);

    // Key groups from left to right; the model and the link sit at the right end.
    constexpr int kTop = 21, kH = 28, kKeyGap = 4, kGroupGap = 30;
    int x = 256;
    // key hands out the rect at the cursor and moves the cursor past it plus a 4-pixel gap; group
    // widens that gap to 30. Trace: the SETUP keys land at 256, 292, 328 and 364, and the cursor
    // ends at 400. group then moves it to 426 for OPEN, and SAVE lands at 490.
    const auto key = [&](int width) {
        const QRect r(x, kTop, width, kH);
        x += width + kKeyGap;
        return r;
    };
    const auto group = [&] { x += kGroupGap - kKeyGap; };
    for (int i = 0; i < 4; ++i)
        b.Button(Indexed("SetupBtn", i), kBoth, key(32), QString::number(i + 1), 12).previewLit =
            i == 0;
    group();
    b.Button(QStringLiteral("OpenBtn"), kBoth, key(60), QStringLiteral("OPEN"));
    b.Button(QStringLiteral("SaveBtn"), kBoth, key(60), QStringLiteral("SAVE"));
    group();
    b.Button(QStringLiteral("StoreBtn"), kBoth, key(64), QStringLiteral("STORE"));
    b.Button(QStringLiteral("ResetBtn"), kBoth, key(64), QStringLiteral("RESET"));
    group();
    b.Button(QStringLiteral("MuteBtn"), kBoth, key(58), QStringLiteral("MUTE"));
    b.Button(QStringLiteral("ExitBtn"), kBoth, key(64), QStringLiteral("NOISE"));
    group();
    // The page key: EQ on the main page, HOME on the EQ page, at one place.
    const QRect page = key(62);
    b.Button(QStringLiteral("EQLoadBtn"), kMain, page, QStringLiteral("EQ"));
    b.Button(QStringLiteral("HomeBtn"), kEq, page, QStringLiteral("HOME"));

    Control wifi;
    wifi.section = QStringLiteral("WiFiBtn");
    wifi.kind = Kind::Button;
    wifi.pages = kBoth;
    // The link key is pinned to the right margin instead of following the key cursor.
    wifi.rect = QRect(kPageWidth - kMargin - 64, kTop, 64, kH);
    const QSize wifiSize = wifi.rect.size();
    wifi.sta = b.Picture(QStringLiteral("PNGRes\\WiFi\\NoLink.png"),
                         [=] { return WifiImage(wifiSize, 0, true, false); });
    wifi.alt = b.Picture(QStringLiteral("PNGRes\\WiFi\\NoLink_On.png"),
                         [=] { return WifiImage(wifiSize, 0, true, true); });
    // wifiSta and wifiAlt are filled in step, so index n in both lists is signal step n, from 0 to
    // 5. [=] copies step, so each generator keeps the step it was built with.
    for (int step = 0; step < 6; ++step) {
        wifi.wifiSta << b.Picture(QStringLiteral("PNGRes\\WiFi\\Signal%1.png").arg(step),
                                  [=] { return WifiImage(wifiSize, step, false, false); });
        wifi.wifiAlt << b.Picture(QStringLiteral("PNGRes\\WiFi\\Signal%1_On.png").arg(step),
                                  [=] { return WifiImage(wifiSize, step, false, true); });
    }
    b.Add(wifi);
    // The model label is 198 wide and ends 30 pixels left of the link key, so it moves with the
    // link key.
    b.Text(Kind::Label, QStringLiteral("ModelStc"), kBoth,
           QRect(wifi.rect.left() - 30 - 198, kTop, 198, kH),
           TextStyle{14, true, QColor(0xec, 0xf0, 0xf4)}, QStringLiteral("KV-PX6 "));
}

// Captions of header groups; after every control exists so the table gives their extent.
void BuildHeaderCaptions(SkinBuilder& b) {
    // Each caption names the first and last control of its group. The names must match the
    // sections Indexed built, for example SetupBtn0 and SetupBtn3 for the four setup keys.
    b.GroupCaption(QStringLiteral("SETUP"),
                   {QStringLiteral("SetupBtn0"), QStringLiteral("SetupBtn3")});
    b.GroupCaption(QStringLiteral("PRESET FILE"),
                   {QStringLiteral("OpenBtn"), QStringLiteral("SaveBtn")});
    b.GroupCaption(QStringLiteral("AMPLIFIER"),
                   {QStringLiteral("StoreBtn"), QStringLiteral("ResetBtn")});
    b.GroupCaption(QStringLiteral("OUTPUT"),
                   {QStringLiteral("MuteBtn"), QStringLiteral("ExitBtn")});
    // Only EQLoadBtn is named here; HomeBtn shares its rect.
    b.GroupCaption(QStringLiteral("PAGE"), {QStringLiteral("EQLoadBtn")});
    b.GroupCaption(QStringLiteral("MODEL"), {QStringLiteral("ModelStc")}, Qt::AlignHCenter);
    b.GroupCaption(QStringLiteral("LINK"), {QStringLiteral("WiFiBtn")});
}

// Puts one card per channel in its column on both pages, tinted with the channel colour. Each card
// holds a name, a source list, a level bar and a grid of value labels.
void BuildChannelCards(SkinBuilder& b) {
    for (int c = 0; c < 6; ++c) {
        const int x = ColumnX(c);
        b.AddPanel(kBoth, QRect(x, kCardTop, kColumnWidth, kCardHeight), QString(),
                   kChannelColours[static_cast<std::size_t>(c)]);
        b.Text(Kind::Label, Indexed("ChStc", c), kBoth, QRect(x + 8, kCardTop + 7, 52, 20),
               TextStyle{14, true, kChannelColours[static_cast<std::size_t>(c)]},
               QStringLiteral("CH %1").arg(c + 1));
        b.Text(Kind::List, Indexed("ChCBox", c), kBoth, QRect(x + 66, kCardTop + 8, 128, 18),
               kValueStyle, QStringLiteral("Not used"));
        Control& bar = b.LevelBar(Indexed("CHLevelBar", c), kBoth,
                                  QRect(x + 52, kCardTop + 36, 142, 6), kAccent);
        CaptionLeft(bar, QStringLiteral("LEVEL"), 44);
        // The bar is only 6 pixels high, so its caption rect grows by 4 pixels above and 4 below
        // to hold the text.
        bar.caption.rect.adjust(0, -4, 0, 4);
        struct Cell {
            const char* base;
            const char* caption;
            const char* initial;
            int column, row;
        };
        // Cells form two columns 96 pixels apart and three rows 15 pixels apart. Right-column
        // labels are 2 pixels wider and take a 48-pixel caption, against 44 on the left. For
        // example, TRIM at (1, 1) lands at x + 148, kCardTop + 65.
        const Cell cells[] = {
            {"ChFLMkStc", "FILTER", "OFF", 0, 0},  {"ChHPFStc", "HPF Hz", "1000", 0, 1},
            {"ChLPFStc", "LPF Hz", "10000", 0, 2}, {"ChDLYStc", "DLY ms", "0", 1, 0},
            {"ChTRIMStc", "TRIM dB", "0", 1, 1},   {"ChEQStc", "EQ", "OFF", 1, 2},
        };
        for (const Cell& cell : cells) {
            Control& l = b.Text(Kind::Label, Indexed(cell.base, c), kBoth,
                                QRect(x + 52 + cell.column * 96, kCardTop + 50 + cell.row * 15,
                                      44 + cell.column * 2, 15),
                                kValueStyle, QString::fromLatin1(cell.initial));
            CaptionLeft(l, QString::fromLatin1(cell.caption), cell.column == 0 ? 44 : 48);
        }
    }
}

// Adds a delay block per channel, on the main page only. The 44-pixel TIME knob at x + 29 and the
// 78-wide edits below it at x + 12 all centre on x + 51. The TRIM knob and its edit likewise
// centre on x + 151.
void BuildDelayBlocks(SkinBuilder& b) {
    for (int c = 0; c < 6; ++c) {
        const int x = ColumnX(c);
        const int y = kDelayTop;
        b.AddPanel(kMain, QRect(x, y, kColumnWidth, kDelayHeight),
                   QStringLiteral("DELAY  CH %1").arg(c + 1));
        b.Led(Indexed("TimeLedStc", c), kMain, QPoint(x + 134, y + 7), false);
        b.Button(Indexed("TimeONBtn", c), kMain, QRect(x + 152, y + 5, 40, 18),
                 QStringLiteral("ON"), 9);
        b.AddDivider(kMain, QRect(x + 10, y + 28, kColumnWidth - 20, 1));
        Control& time =
            b.Knob(Indexed("TimeDlyKnob", c), kMain, QPoint(x + 29, y + 49), 44, 0.0, 20.0, 0.0);
        CaptionAbove(time, QStringLiteral("TIME"));
        Control& trim =
            b.Knob(Indexed("TimeAtnKnob", c), kMain, QPoint(x + 129, y + 49), 44, 0.0, 30.0, 0.0);
        CaptionAbove(trim, QStringLiteral("TRIM"));
        b.Text(Kind::Edit, Indexed("DlyTimeEdt", c), kMain, QRect(x + 12, y + 99, 78, 16),
               kSmallEditStyle, QStringLiteral("0 ms"));
        b.Text(Kind::Edit, Indexed("DlyDisEdt", c), kMain, QRect(x + 12, y + 119, 78, 16),
               kSmallEditStyle, QStringLiteral("0 cm"));
        b.Text(Kind::Edit, Indexed("TrimEdt", c), kMain, QRect(x + 112, y + 99, 78, 16),
               kSmallEditStyle, QStringLiteral("0 dB"));
    }
}

// Builds one strip per output pair in columns 0 to 2 of the main page, reaching down to 6 pixels
// above the status bar. Each strip stacks a level section, then a high-pass and a low-pass section
// built by one loop.
void BuildPairStrips(SkinBuilder& b) {
    const int h = kStatusTop - 6 - kStripTop;
    for (int p = 0; p < 3; ++p) {
        const int x = ColumnX(p);
        const int y = kStripTop;
        b.AddPanel(kMain, QRect(x, y, kColumnWidth, h),
                   QStringLiteral("OUTPUT %1 + %2").arg(2 * p + 1).arg(2 * p + 2));
        b.Button(Indexed("GroupBtn", p), kMain, QRect(x + 144, y + 5, 48, 20),
                 QStringLiteral("LINK"), 9);
        for (int k = 0; k < 2; ++k) {
            const int ch = 2 * p + k;
            Control& sel =
                b.Button(Indexed("GroupCtlBtn", ch), kMain, QRect(x + 10 + k * 95, y + 34, 87, 24),
                         QStringLiteral("CH %1").arg(ch + 1), 11);
            sel.previewLit = k == 0;
        }
        // Section tops are fixed offsets from the strip top. Each section has a divider above it,
        // a title row, a minus/edit/plus row 28 pixels down and, for filters, a slope row 60
        // pixels down.
        const int levelTop = y + 70, highTop = y + 140, lowTop = y + 232;
        b.AddDivider(kMain, QRect(x + 10, levelTop - 8, kColumnWidth - 20, 1));
        b.AddNote(kMain, QRect(x + 10, levelTop, 80, 20), QStringLiteral("LEVEL"), TitleFont(),
                  kTitleText);
        b.Button(Indexed("LevelMuteBtn", p), kMain, QRect(x + 94, levelTop, 46, 20),
                 QStringLiteral("MUTE"), 9);
        b.Button(Indexed("LevelLockBtn", p), kMain, QRect(x + 144, levelTop, 48, 20),
                 QStringLiteral("LOCK"), 9);
        b.Button(Indexed("LevelReduceBtn", p), kMain, QRect(x + 10, levelTop + 28, 26, 24), kMinus);
        b.Text(Kind::Edit, Indexed("LevelEdit", p), kMain, QRect(x + 40, levelTop + 28, 122, 24),
               kEditStyle, QStringLiteral("0 %"));
        b.Button(Indexed("LevelPlusBtn", p), kMain, QRect(x + 166, levelTop + 28, 26, 24),
                 QStringLiteral("+"));

        const char* const slopes[] = {"6", "12", "24", "36", "48"};
        for (int f = 0; f < 2; ++f) {
            const int top = f == 0 ? highTop : lowTop;
            const char* prefix = f == 0 ? "High" : "Low";
            b.AddDivider(kMain, QRect(x + 10, top - 10, kColumnWidth - 20, 1));
            b.AddNote(kMain, QRect(x + 10, top, 80, 20),
                      f == 0 ? QStringLiteral("HIGH-PASS") : QStringLiteral("LOW-PASS"),
                      TitleFont(), kTitleText);
            // Filter section names join the prefix, the role and the pair index, for example
            // LowONBtn1 for the low-pass ON key of pair 1.
            b.Button(QStringLiteral("%1ONBtn%2").arg(QLatin1String(prefix)).arg(p), kMain,
                     QRect(x + 94, top, 46, 20), QStringLiteral("ON"), 9);
            b.Button(QStringLiteral("%1LockBtn%2").arg(QLatin1String(prefix)).arg(p), kMain,
                     QRect(x + 144, top, 48, 20), QStringLiteral("LOCK"), 9);
            b.Button(QStringLiteral("%1ReduceBtn%2").arg(QLatin1String(prefix)).arg(p), kMain,
                     QRect(x + 10, top + 28, 26, 24), kMinus);
            b.Text(Kind::Edit, QStringLiteral("%1PassEdit%2").arg(QLatin1String(prefix)).arg(p),
                   kMain, QRect(x + 40, top + 28, 122, 24), kEditStyle,
                   f == 0 ? QStringLiteral("1000 Hz") : QStringLiteral("10000 Hz"));
            b.Button(QStringLiteral("%1PlusBtn%2").arg(QLatin1String(prefix)).arg(p), kMain,
                     QRect(x + 166, top + 28, 26, 24), QStringLiteral("+"));
            // Five slope keys, 34 wide at a 37-pixel pitch, end at x + 192 (10 + 4 * 37 + 34), the
            // same right edge as the plus key. Names come out like High24dBBtn0, and only the 12
            // dB key (s = 1) is marked previewLit.
            for (int s = 0; s < 5; ++s) {
                Control& slope = b.Button(QStringLiteral("%1%2dBBtn%3")
                                              .arg(QLatin1String(prefix), QLatin1String(slopes[s]))
                                              .arg(p),
                                          kMain, QRect(x + 10 + s * 37, top + 60, 34, 20),
                                          QStringLiteral("%1dB").arg(QLatin1String(slopes[s])), 9);
                slope.previewLit = s == 1;
            }
        }
    }
}

// The response panel takes column 3 through to the right margin on the main page, with the same
// top and height as the pair strips. Its keys run right to left as on the EQ page, and the six
// channel labels start 100 pixels in at a 44-pixel pitch.
void BuildMainCurve(SkinBuilder& b) {
    const QRect panel(ColumnX(3), kStripTop, kPageWidth - kMargin - ColumnX(3),
                      kStatusTop - 6 - kStripTop);
    b.AddPanel(kMain, panel, QStringLiteral("RESPONSE"));
    const int top = panel.top() + 5;
    b.Button(QStringLiteral("EQLoad2Btn"), kMain, QRect(panel.right() - 9 - 62, top, 62, 22),
             QStringLiteral("EQ"), 10);
    b.Button(QStringLiteral("ZoomBtn"), kMain, QRect(panel.right() - 9 - 62 - 4 - 62, top, 62, 22),
             QStringLiteral("ZOOM"), 10);
    b.Button(QStringLiteral("BypassBtn"), kMain,
             QRect(panel.right() - 9 - 128 - 4 - 72, top, 72, 22), QStringLiteral("BYPASS"), 10);
    for (int c = 0; c < 6; ++c)
        b.Text(Kind::Label, Indexed("SpChStc", c), kMain,
               QRect(panel.left() + 100 + c * 44, top + 2, 40, 18),
               TextStyle{11, true, kChannelColours[static_cast<std::size_t>(c)]},
               QStringLiteral("CH%1").arg(c + 1));
    b.Curve(QStringLiteral("SpectrumCurve"), kMain,
            QRect(panel.left() + 46, panel.top() + 42, panel.width() - 46 - 14,
                  panel.height() - 42 - 24));
}

// Fills the bottom bar on both pages with two prompt lines, three captioned readouts and the clip
// LEDs.
void BuildStatus(SkinBuilder& b) {
    b.AddBar(kBoth, QRect(0, kStatusTop, kPageWidth, kPageHeight - kStatusTop));
    const int y = kStatusTop + 6;
    b.Text(Kind::Label, QStringLiteral("Prompt1Stc"), kBoth, QRect(kMargin + 8, y + 1, 600, 16),
           kPromptStyle, QString());
    b.Text(Kind::Label, QStringLiteral("Prompt2Stc"), kBoth, QRect(kMargin + 8, y + 18, 600, 16),
           kPromptStyle, QString());
    // Pushed straight into skin.panels to give it PanelStyle::Display. At 616 wide it spans the
    // 600-wide prompt lines, which start 8 pixels in, with 8 pixels to spare.
    b.skin.panels.push_back({kBoth, QRect(kMargin, y - 2, 616, 38), PanelStyle::Display, QColor()});
    struct Cell {
        const char* section;
        const char* caption;
        const char* initial;
        int left, width;
    };
    const Cell cells[] = {
        {"VoltageStc", "SUPPLY", "- V", 700, 100},
        {"TempStc", "TEMPERATURE", "- C", 820, 100},
        {"RunTimeStc", "RUNNING TIME", "-", 940, 110},
    };
    for (const Cell& cell : cells) {
        Control& l = b.Text(Kind::Label, QString::fromLatin1(cell.section), kBoth,
                            QRect(cell.left, y + 17, cell.width, 18), kStatusStyle,
                            QString::fromLatin1(cell.initial));
        // The caption is set directly, centred over its readout in a 12-pixel strip 15 pixels
        // above the value.
        l.caption = {QString::fromLatin1(cell.caption), QRect(cell.left, y + 2, cell.width, 12),
                     Qt::AlignCenter};
    }
    // Clip LEDs are placed on the main page only, 22 pixels apart. The PROTECT caption comes after
    // them and spans the first through the third.
    for (int i = 0; i < 3; ++i)
        b.Led(Indexed("ClipLedStc", i), kMain, QPoint(1090 + i * 22, y + 17), true);
    b.GroupCaption(QStringLiteral("PROTECT"),
                   {QStringLiteral("ClipLedStc0"), QStringLiteral("ClipLedStc2")},
                   Qt::AlignHCenter);
}

}  // namespace

// Runs the region builders on one SkinBuilder. Header captions come after every header control,
// including ModelStc and WiFiBtn, has been added, and the spectrum window is built last. The skin
// is then moved out of the builder.
Skin BuildSkin() {
    SkinBuilder b;
    BuildHeader(b);
    BuildChannelCards(b);
    BuildDelayBlocks(b);
    BuildPairStrips(b);
    BuildMainCurve(b);
    BuildEqPage(b);
    BuildStatus(b);
    BuildHeaderCaptions(b);
    BuildSpectrumWindow(b);
    return std::move(b.skin);
}

}  // namespace makeskin
