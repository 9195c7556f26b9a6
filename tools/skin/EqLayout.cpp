// The EQ page and the spectrum window of the default skin.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "LayoutParts.h"
#include "Palette.h"
#include "SkinBuilder.h"
#include "core/model/ParameterModel.h"

namespace makeskin {

// Lays the EQ page out in two rows. Channel selection and the response curve share the top row;
// the graphic and parametric EQ panels share the lower row. Every control and panel here is placed
// on the kEq page only.
void BuildEqPage(SkinBuilder& b) {
    // Row A runs from kEqRowTop to 8 pixels above kEqRowBTop, so both top panels end with the same
    // 8-pixel gap before row B.
    const int rowAHeight = kEqRowBTop - 8 - kEqRowTop;
    // Channel selection, pair by pair.
    {
        const int x = ColumnX(0);
        b.AddPanel(kEq, QRect(x, kEqRowTop, kColumnWidth, rowAHeight),
                   QStringLiteral("EQ CHANNELS"));
        for (int p = 0; p < 3; ++p) {
            // Each pair takes 66 pixels: two 24-pixel rows placed 28 apart fill 52, and the rest
            // is spacing. For p = 2, y0 is kEqRowTop + 168. A divider sits 8 pixels above every
            // pair except the first.
            const int y0 = kEqRowTop + 36 + p * 66;
            if (p > 0) b.AddDivider(kEq, QRect(x + 10, y0 - 8, kColumnWidth - 20, 1));
            for (int k = 0; k < 2; ++k) {
                // Channels count 0 to 5 across the pairs, so pair 1 holds channels 2 and 3, and
                // their section names end in those digits.
                const int ch = 2 * p + k;
                const int y = y0 + k * 28;
                b.Text(Kind::Label, Indexed("EQSpChStc", ch), kEq, QRect(x + 8, y, 40, 24),
                       TextStyle{12, true, kChannelColours[static_cast<std::size_t>(ch)]},
                       QStringLiteral("CH%1").arg(ch + 1));
                Control& edit = b.Button(Indexed("EqGroupBtn", ch), kEq, QRect(x + 50, y, 48, 24),
                                         QStringLiteral("EDIT"), 9);
                edit.previewLit = ch == 0;
                b.Button(Indexed("EQMuteBtn", ch), kEq, QRect(x + 102, y, 46, 24),
                         QStringLiteral("MUTE"), 9);
            }
            // The LINK key is indexed by pair, not by channel, and its height of 52 spans both
            // channel rows (24 + 28).
            b.Button(Indexed("Eq2GroupBtn", p), kEq, QRect(x + 154, y0, 38, 52),
                     QStringLiteral("LINK"), 9);
        }
    }
    // Response with the draggable points.
    {
        const QRect panel(ColumnX(1), kEqRowTop, kPageWidth - kMargin - ColumnX(1), rowAHeight);
        b.AddPanel(kEq, panel, QStringLiteral("EQ RESPONSE"));
        const int top = panel.top() + 5;
        // Keys are placed right to left from 9 pixels inside the panel edge. BACK is rightmost,
        // ZOOM sits 4 pixels to its left (62 + 4 + 62 = 128), and BYPASS sits another 4 pixels
        // before ZOOM.
        b.Button(QStringLiteral("EQBack2Btn"), kEq, QRect(panel.right() - 9 - 62, top, 62, 22),
                 QStringLiteral("BACK"), 10);
        b.Button(QStringLiteral("EQZoomBtn"), kEq, QRect(panel.right() - 9 - 128, top, 62, 22),
                 QStringLiteral("ZOOM"), 10);
        b.Button(QStringLiteral("EQBypassBtn"), kEq,
                 QRect(panel.right() - 9 - 128 - 4 - 72, top, 72, 22), QStringLiteral("BYPASS"),
                 10);
        // The curve sits below the 22-pixel key row and is inset 46 pixels at the left, 14 at the
        // right and 24 at the bottom.
        b.Curve(QStringLiteral("EQSpectrumCurve"), kEq,
                QRect(panel.left() + 46, panel.top() + 40, panel.width() - 46 - 14,
                      panel.height() - 40 - 24));
    }
    // Graphic EQ: 27 faders from one section.
    const int bankLeft = kMargin + 40;
    // The fader bank starts 40 pixels inside the margin and is one kBandPitch wide per band. The
    // graphic panel ends 10 pixels past the bank, and the parametric panel begins 18 past it,
    // which leaves an 8-pixel gap between them.
    const int bankRight = bankLeft + vantrel::kEqBandCount * kBandPitch;
    {
        const QRect panel(kMargin, kEqRowBTop, bankRight + 10 - kMargin, kEqRowBHeight);
        b.AddPanel(kEq, panel, QStringLiteral("GRAPHIC EQ"));
        const int top = panel.top() + 5;
        b.Button(QStringLiteral("EQResetBtn"), kEq, QRect(panel.right() - 9 - 62, top, 62, 20),
                 QStringLiteral("RESET"), 9);
        Control& gain = b.Text(Kind::Edit, QStringLiteral("EQBandGainEdt"), kEq,
                               QRect(panel.right() - 9 - 62 - 16 - 70, top, 70, 20),
                               kSmallEditStyle, QStringLiteral("0 dB"));
        CaptionLeft(gain, QStringLiteral("GAIN"), 34);
        // The BAND edit is placed from the GAIN edit's left edge, so moving GAIN moves BAND with
        // it and keeps the 54-pixel space between them.
        Control& freq = b.Text(Kind::Edit, QStringLiteral("EQBandFreqEdt"), kEq,
                               QRect(gain.rect.left() - 38 - 16 - 78, top, 78, 20), kSmallEditStyle,
                               QStringLiteral("40 Hz"));
        CaptionLeft(freq, QStringLiteral("BAND"), 38);
        // One Control stands for the whole bank. Its rect is a single kBandPitch-wide cell,
        // faderCount gives the number of cells, and faderHeight runs from faderTop to 22 pixels
        // above the panel bottom.
        Control bank;
        bank.section = QStringLiteral("EQBandFader");
        bank.kind = Kind::BandFaders;
        bank.pages = kEq;
        const int faderTop = panel.top() + 38;
        bank.faderWidth = kBandPitch;
        bank.faderHeight = panel.bottom() - 22 - faderTop;
        bank.rect = QRect(bankLeft, faderTop, kBandPitch, bank.faderHeight);
        bank.faderCount = vantrel::kEqBandCount;
        bank.faderValMul = 10;
        bank.thumbHeight = kBandThumbHeight;
        bank.minimum = -15.0;
        bank.maximum = 6.0;
        // Both thumb pictures come from the same ThumbImage call and differ only in the last flag,
        // which is true for the focus picture.
        bank.sta = b.Picture(QStringLiteral("PNGRes\\Faders\\Band_Focus.png"), [] {
            return ThumbImage(kBandPitch, kBandPitch - 6, kBandThumbHeight, true);
        });
        bank.alt = b.Picture(QStringLiteral("PNGRes\\Faders\\Band.png"), [] {
            return ThumbImage(kBandPitch, kBandPitch - 6, kBandThumbHeight, false);
        });
        b.Add(bank);
    }
    // The four parametric points.
    {
        const QRect panel(bankRight + 18, kEqRowBTop, kPageWidth - kMargin - bankRight - 18,
                          kEqRowBHeight);
        b.AddPanel(kEq, panel, QStringLiteral("PARAMETRIC EQ"));
        // Ten pixels of padding go on each side, and the rest is split four ways. Integer division
        // drops any remainder, so a width of 503 gives 120.
        const int columnWidth = (panel.width() - 20) / 4;
        for (int j = 0; j < 4; ++j) {
            const int cx = panel.left() + 10 + j * columnWidth;
            const int y = panel.top() + 30;
            if (j > 0) b.AddDivider(kEq, QRect(cx - 1, y, 1, panel.height() - 40));
            b.Led(Indexed("CEQLedStc", j), kEq, QPoint(cx + 4, y + 3), false);
            b.AddNote(kEq, QRect(cx + 21, y, 40, 20), QStringLiteral("PEQ%1").arg(j + 1),
                      UiFont(10, true, 0.6), kValueText);
            b.Button(Indexed("CEQPassBtn", j), kEq, QRect(cx + columnWidth - 58, y, 52, 20),
                     QStringLiteral("BYPASS"), 9);
            // The left half of a column holds the knobs. A 40-pixel knob placed at leftCentre - 20
            // and the 60-pixel edit at cx + 4 both centre on cx + 34.
            const int leftCentre = cx + 34;
            Control& fcy = b.Knob(Indexed("CEQFcyKnob", j), kEq, QPoint(leftCentre - 20, y + 44),
                                  40, 1.2, 4.32, 3.0);
            CaptionAbove(fcy, QStringLiteral("FREQ"));
            b.Text(Kind::Edit, Indexed("CustmEQFreqEdt", j), kEq, QRect(cx + 4, y + 87, 60, 16),
                   kPointEditStyle, QStringLiteral("0"));
            Control& q = b.Knob(Indexed("CEQQKnob", j), kEq, QPoint(leftCentre - 20, y + 122), 40,
                                0.4, 24.0, 3.0);
            CaptionAbove(q, QStringLiteral("Q"));
            b.Text(Kind::Edit, Indexed("CustmEQQEdt", j), kEq, QRect(cx + 4, y + 165, 60, 16),
                   kPointEditStyle, QStringLiteral("0"));
            // The right half holds the gain fader. The fader at rightLeft + 8, 36 wide, and its
            // 52-wide edit at rightLeft both centre on rightLeft + 26.
            const int rightLeft = cx + 68;
            Control& gain =
                b.Fader(Indexed("CustmEQFader", j), kEq, QRect(rightLeft + 8, y + 44, 36, 118), 30,
                        kGainThumbHeight, -24.0, 6.0);
            CaptionAbove(gain, QStringLiteral("GAIN"));
            b.Text(Kind::Edit, Indexed("CustmEQGainEdt", j), kEq, QRect(rightLeft, y + 165, 52, 16),
                   kPointEditStyle, QStringLiteral("0 dB"));
        }
    }
}

// Builds the separate kSpectrum window: one panel inset by kMargin on every side, a row of channel
// chips, and a larger curve below them.
void BuildSpectrumWindow(SkinBuilder& b) {
    const QRect panel(kMargin, kMargin, kSpectrumWidth - 2 * kMargin,
                      kSpectrumHeight - 2 * kMargin);
    // The window's own title names it; the top row holds the channel chips.
    b.AddPanel(kSpectrum, panel, QString());
    // Chips start 46 pixels in, which matches the curve's left inset, and step by 62. Each
    // returned label is marked as a chip.
    for (int c = 0; c < 6; ++c)
        b.Text(Kind::Label, Indexed("SpDispChStc", c), kSpectrum,
               QRect(panel.left() + 46 + c * 62, panel.top() + 8, 54, 22),
               TextStyle{12, true, kChannelColours[static_cast<std::size_t>(c)]},
               QStringLiteral("CH%1").arg(c + 1))
            .chip = true;
    b.AddNote(kSpectrum, QRect(panel.right() - 290, panel.top() + 9, 280, 20),
              QStringLiteral("Click a channel to show it alone"), UiFont(10), kCaptionText,
              Qt::AlignRight | Qt::AlignVCenter);
    // The curve starts 52 pixels down, below the chip row, with insets of 16 pixels at the right
    // and 26 at the bottom.
    b.Curve(QStringLiteral("ZoomSpectrumCurve"), kSpectrum,
            QRect(panel.left() + 46, panel.top() + 52, panel.width() - 46 - 16,
                  panel.height() - 52 - 26));
}

}  // namespace makeskin
