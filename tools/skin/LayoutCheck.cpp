/*
 * Checks a built Skin for layout faults: texts that would be clipped, boxes that leave their page
 * or overlap, and controls the window's table names but the skin does not draw. Each check prints
 * one line to stderr per fault and keeps going, returning false if any fault was found. PageBoxes
 * turns everything shown on one page into named rectangles, with text measured in the font it is
 * drawn with, and CheckPage compares them. WidestTexts supplies the longest texts the program
 * writes into each text control, which CheckTextsFit measures alongside the initial text.
 */
#include "LayoutCheck.h"

#include <QFontMetrics>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>
#include <vector>

#include "Backgrounds.h"
#include "Palette.h"
#include "core/model/ParameterModel.h"
#include "core/skin/SkinTable.h"

namespace makeskin {

namespace {

// A named rectangle; the name is used only in the fault messages.
struct Box {
    QString what;
    QRect rect;
};

// The rectangle the text takes when laid into area with align; it can reach past area when the
// text is too wide or tall, which is what the fit check looks for.
QRect TextBox(const QRect& area, int align, const QString& text, const QFont& font) {
    return QFontMetrics(font).boundingRect(area, align, text);
}

// page is a bit mask, and an item belongs to the page when any of its page bits matches.
std::vector<Box> PageBoxes(const Skin& skin, unsigned page) {
    std::vector<Box> boxes;
    for (const Control& c : skin.controls) {
        if ((c.pages & page) == 0) continue;
        // A fader bank becomes one box per fader, side by side, named section plus index; with
        // left 100 and faderWidth 25, fader 2 spans x 150 to 174.
        if (c.kind == Kind::BandFaders) {
            for (int i = 0; i < c.faderCount; ++i)
                boxes.push_back({c.section + QString::number(i),
                                 QRect(c.rect.left() + i * c.faderWidth, c.rect.top(), c.faderWidth,
                                       c.faderHeight)});
        } else {
            boxes.push_back({c.section, c.rect});
        }
        // The caption counts only as the space its text takes, not its whole caption rectangle.
        if (!c.caption.text.isEmpty())
            boxes.push_back(
                {QStringLiteral("caption of ") + c.section,
                 TextBox(c.caption.rect, c.caption.align, c.caption.text, CaptionFont())});
    }
    // Notes are filtered by the same page-bit test as controls.
    for (const Note& n : AllNotes(skin))
        if ((n.pages & page) != 0)
            boxes.push_back({QStringLiteral("text \"%1\"").arg(n.text),
                             TextBox(n.rect, n.align, n.text, n.font)});
    return boxes;
}

// The widest texts the program writes into each text control, so the layout leaves room for them.
QStringList WidestTexts(const QString& section) {
    // Trailing digits are stripped so numbered sections share one entry, e.g. "ChHPFStc3" looks up
    // "ChHPFStc".
    QString base = section;
    while (!base.isEmpty() && base.back().isDigit()) base.chop(1);
    // Built once on first call and shared by later calls.
    static const std::map<QString, QString> widest = {
        {QStringLiteral("ChStc"), QStringLiteral("CH 6")},
        {QStringLiteral("SpChStc"), QStringLiteral("CH6")},
        {QStringLiteral("EQSpChStc"), QStringLiteral("CH6")},
        {QStringLiteral("SpDispChStc"), QStringLiteral("CH6")},
        {QStringLiteral("ChFLMkStc"), QStringLiteral("BPF")},
        {QStringLiteral("ChHPFStc"), QStringLiteral("20000")},
        {QStringLiteral("ChLPFStc"), QStringLiteral("20000")},
        {QStringLiteral("ChDLYStc"), QStringLiteral("20.00")},
        {QStringLiteral("ChTRIMStc"), QStringLiteral("-30.0")},
        {QStringLiteral("ChEQStc"), QStringLiteral("OFF")},
        {QStringLiteral("LevelEdit"), QStringLiteral("100.00 %")},
        {QStringLiteral("HighPassEdit"), QStringLiteral("20000 Hz")},
        {QStringLiteral("LowPassEdit"), QStringLiteral("20000 Hz")},
        {QStringLiteral("DlyTimeEdt"), QStringLiteral("20.00 ms")},
        {QStringLiteral("DlyDisEdt"), QStringLiteral("680.0 cm")},
        {QStringLiteral("TrimEdt"), QStringLiteral("-30.0 dB")},
        {QStringLiteral("CustmEQFreqEdt"), QStringLiteral("20893 Hz")},
        {QStringLiteral("CustmEQGainEdt"), QStringLiteral("-24.0 dB")},
        {QStringLiteral("CustmEQQEdt"), QStringLiteral("24.0")},
        {QStringLiteral("EQBandFreqEdt"), QStringLiteral("16000 Hz")},
        {QStringLiteral("EQBandGainEdt"), QStringLiteral("-15.0 dB")},
        {QStringLiteral("ModelStc"), QStringLiteral("Vantrel VX-1.1500 DB")},
        {QStringLiteral("Prompt"), QStringLiteral("Communication fail, please retry.")},
        {QStringLiteral("VoltageStc"), QStringLiteral("25.5 V")},
        {QStringLiteral("TempStc"), QStringLiteral("125 C")},
        {QStringLiteral("RunTimeStc"), QStringLiteral("9999999 m")},
    };
    // Any channel mark may be shown in the channel box, so every one of them is measured.
    if (base == QLatin1String("ChCBox")) {
        QStringList marks;
        for (const char* mark : vantrel::ChannelMarkList) marks << QString::fromLatin1(mark);
        return marks;
    }
    // Every section whose stripped name begins with Prompt shares the single Prompt entry.
    if (base.startsWith(QLatin1String("Prompt"))) base = QStringLiteral("Prompt");
    const auto it = widest.find(base);
    // An unknown section yields an empty list, which CheckTextsFit reports as a fault.
    return it == widest.end() ? QStringList() : QStringList{it->second};
}

}  // namespace

// Texts are drawn clipped to their rectangles: one that does not fit would lose letters.
bool CheckTextsFit(const Skin& skin) {
    // Cleared by any failed check but never set back, so one fault fails the whole call.
    bool ok = true;
    const auto check = [&](const QString& text, const QRect& rect, int align, const QFont& font) {
        // Empty texts are skipped; a text fits only when its measured box lies wholly inside rect.
        if (text.isEmpty() || rect.contains(TextBox(rect, align, text, font))) return;
        std::fprintf(stderr, "vantrel-make-skin: text \"%s\" does not fit its place\n",
                     qPrintable(text));
        ok = false;
    };
    // Note texts are measured in their own font and alignment.
    for (const Note& n : AllNotes(skin)) check(n.text, n.rect, n.align, n.font);
    for (const Control& c : skin.controls) {
        // Every control's caption is checked; an empty caption passes through the lambda's empty
        // test.
        check(c.caption.text, c.caption.rect, c.caption.align, CaptionFont());
        // Only labels, edit boxes and lists show text the program writes.
        if (c.kind == Kind::Label || c.kind == Kind::Edit || c.kind == Kind::List) {
            // Edit boxes and lists keep a few pixels of margin of their own.
            const QRect room = c.kind == Kind::Label ? c.rect : c.rect.adjusted(4, 0, -4, 0);
            // The font is built from the control's text style, so the measurement matches how the
            // text is drawn.
            const QFont font = UiFont(c.text.height, c.text.bold);
            check(c.initialText, room, Qt::AlignCenter, font);
            const QStringList widest = WidestTexts(c.section);
            // A missing entry is itself a fault, so each new text control needs a widest text.
            if (widest.isEmpty()) {
                std::fprintf(stderr, "vantrel-make-skin: no widest text for %s\n",
                             qPrintable(c.section));
                ok = false;
            }
            for (const QString& text : widest) check(text, room, Qt::AlignCenter, font);
        }
    }
    return ok;
}

// size is the page size with its origin at 0,0, and name is used only in messages.
bool CheckPage(const Skin& skin, unsigned page, QSize size, const char* name) {
    bool ok = true;
    const std::vector<Box> boxes = PageBoxes(skin, page);
    const QRect bounds(QPoint(0, 0), size);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!bounds.contains(boxes[i].rect)) {
            std::fprintf(stderr, "vantrel-make-skin: %s page: %s lies outside the page\n", name,
                         qPrintable(boxes[i].what));
            ok = false;
        }
        // Starting j after i tests each pair once, so each overlap is printed once; captions are
        // boxes too, so a caption touching its own control counts.
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].rect.intersects(boxes[j].rect)) {
                std::fprintf(stderr, "vantrel-make-skin: %s page: %s overlaps %s\n", name,
                             qPrintable(boxes[i].what), qPrintable(boxes[j].what));
                ok = false;
            }
    }
    return ok;
}

// Sections drawn but absent from the table are not reported; only the reverse direction is
// checked.
bool CheckControlTable(const Skin& skin) {
    QSet<QString> drawn;
    for (const Control& c : skin.controls) drawn.insert(c.section);
    bool ok = true;
    for (const vantrel::SkinControlSpec& spec : vantrel::SkinControlTable()) {
        // A band fader bank is one section in the skin, split into faders only when drawn, so only
        // its first index is looked up.
        const int sections = spec.kind == vantrel::SkinKind::BandFaderBank ? 1 : spec.count;
        for (int index = 0; index < sections; ++index) {
            const QString section = QString::fromStdString(spec.SectionOf(index));
            if (drawn.contains(section)) continue;
            std::fprintf(stderr, "vantrel-make-skin: the window's control %s has no section\n",
                         qPrintable(section));
            ok = false;
        }
    }
    return ok;
}

}  // namespace makeskin
