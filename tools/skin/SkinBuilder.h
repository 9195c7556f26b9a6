/*
 * Builds a Skin in memory. Each control helper fills a Control, registers its pictures under a
 * path made from its kind, caption and size, and appends it to skin.controls. Picture makes each
 * image only the first time its path is asked for, so equal controls share one file. Panels, bars,
 * notes and dividers go into lists of their own. Captions are placed from a control's rectangle,
 * so the control must be added before CaptionAbove, CaptionLeft or GroupCaption is used on it.
 */
#pragma once

// The builder of the skin table: a control of each kind with the pictures it names, panels, notes
// and dividers, and captions placed from the controls' rectangles.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "Palette.h"
#include "Skin.h"
#include "Sprites.h"

namespace makeskin {

inline constexpr int kKnobFrames = 101;  // StepNum 100: one frame per percent of the range

// Keeps only letters and digits for use in a file name, e.g. "Ch 1/2" gives "Ch12"; plus and minus
// have no letters and would give an empty slug, so they get words.
inline QString Slug(const QString& caption) {
    if (caption == QLatin1String("+")) return QStringLiteral("Plus");
    if (caption == kMinus) return QStringLiteral("Minus");
    QString slug;
    for (QChar ch : caption)
        if (ch.isLetterOrNumber()) slug += ch;
    return slug;
}

class SkinBuilder {
public:
    // Public so the finished table can be read out after building.
    Skin skin;

    // make runs only when path is new; a later call with the same path keeps the first image, so
    // the path must hold everything that shapes the picture.
    QString Picture(const QString& path, const std::function<QImage()>& make) {
        if (skin.pictures.find(path) == skin.pictures.end()) skin.pictures.emplace(path, make());
        return path;
    }

    Control& Add(Control control) {
        skin.controls.push_back(std::move(control));
        return skin.controls.back();
    }

    // The picture path joins the caption slug and size: a 60x24 button captioned "Level" uses
    // "PNGRes\Buttons\Level_60x24"; sta is the normal image and alt the _On one.
    Control& Button(const QString& section, unsigned pages, QRect rect, const QString& caption,
                    int captionPixels = 10) {
        Control c;
        c.section = section;
        c.kind = Kind::Button;
        c.pages = pages;
        c.rect = rect;
        const QString stem = QStringLiteral("PNGRes\\Buttons\\%1_%2x%3")
                                 .arg(Slug(caption))
                                 .arg(rect.width())
                                 .arg(rect.height());
        const QSize size = rect.size();
        c.sta = Picture(stem + QStringLiteral(".png"),
                        [=] { return KeyImage(size, caption, false, captionPixels); });
        c.alt = Picture(stem + QStringLiteral("_On.png"),
                        [=] { return KeyImage(size, caption, true, captionPixels); });
        return Add(c);
    }

    // A 14-pixel square at at; alarm picks both the colour and the path, and sta is the lit image
    // and alt the unlit one.
    Control& Led(const QString& section, unsigned pages, QPoint at, bool alarm) {
        constexpr int kLedSize = 14;
        Control c;
        c.section = section;
        c.kind = Kind::Led;
        c.pages = pages;
        c.rect = QRect(at, QSize(kLedSize, kLedSize));
        const QColor colour = alarm ? kAlarm : kAccent;
        const QString stem =
            alarm ? QStringLiteral("PNGRes\\Leds\\Alarm") : QStringLiteral("PNGRes\\Leds\\Amber");
        c.sta = Picture(stem + QStringLiteral("_On.png"),
                        [=] { return LedImage(kLedSize, colour, true); });
        c.alt = Picture(stem + QStringLiteral("_Off.png"),
                        [=] { return LedImage(kLedSize, colour, false); });
        return Add(c);
    }

    // The picture is a strip of square frames stacked downwards, one every size pixels, with the
    // first centre half a frame down; the path depends only on size, so every knob of one size
    // shares a strip whatever its range.
    Control& Knob(const QString& section, unsigned pages, QPoint at, int size, double minimum,
                  double maximum, double value) {
        Control c;
        c.section = section;
        c.kind = Kind::Knob;
        c.pages = pages;
        c.rect = QRect(at, QSize(size, size));
        c.stepHeight = size;
        c.firstCentre = size / 2;
        c.stepNum = kKnobFrames - 1;
        c.valMul = 10;
        c.minimum = minimum;
        c.maximum = maximum;
        c.value = value;
        const QString stem = QStringLiteral("PNGRes\\Knobs\\Knob%1").arg(size);
        c.sta = Picture(stem + QStringLiteral("_Focus.png"),
                        [=] { return KnobStrip(size, kKnobFrames, true); });
        c.alt = Picture(stem + QStringLiteral(".png"),
                        [=] { return KnobStrip(size, kKnobFrames, false); });
        return Add(c);
    }

    // The thumb picture path is keyed by the fader's width and thumbHeight.
    Control& Fader(const QString& section, unsigned pages, QRect rect, int capWidth,
                   int thumbHeight, double minimum, double maximum) {
        Control c;
        c.section = section;
        c.kind = Kind::Fader;
        c.pages = pages;
        c.rect = rect;
        c.faderValMul = 10;
        c.thumbHeight = thumbHeight;
        c.minimum = minimum;
        c.maximum = maximum;
        const int width = rect.width();
        const QString stem =
            QStringLiteral("PNGRes\\Faders\\Thumb%1x%2").arg(width).arg(thumbHeight);
        c.sta = Picture(stem + QStringLiteral("_Focus.png"),
                        [=] { return ThumbImage(width, capWidth, thumbHeight, true); });
        c.alt = Picture(stem + QStringLiteral(".png"),
                        [=] { return ThumbImage(width, capWidth, thumbHeight, false); });
        return Add(c);
    }

    // The caller picks the kind; LayoutCheck measures initial in the style's font to see that it
    // fits rect.
    Control& Text(Kind kind, const QString& section, unsigned pages, QRect rect, TextStyle style,
                  const QString& initial) {
        Control c;
        c.section = section;
        c.kind = kind;
        c.pages = pages;
        c.rect = rect;
        c.text = style;
        c.initialText = initial;
        return Add(c);
    }

    Control& LevelBar(const QString& section, unsigned pages, QRect rect, const QColor& colour) {
        Control c;
        c.section = section;
        c.kind = Kind::LevelBar;
        c.pages = pages;
        c.rect = rect;
        c.barColour = colour;
        return Add(c);
    }

    Control& Curve(const QString& section, unsigned pages, QRect rect) {
        Control c;
        c.section = section;
        c.kind = Kind::Curve;
        c.pages = pages;
        c.rect = rect;
        return Add(c);
    }

    // The title sits 10 pixels in from each side and 6 down, 16 high: a panel at 100,50 and 200
    // wide gets the title rect 110,56 at 180 wide.
    void AddPanel(unsigned pages, QRect rect, const QString& title, QColor stripe = QColor()) {
        skin.panels.push_back({pages, rect, PanelStyle::Panel, stripe});
        if (!title.isEmpty())
            AddNote(pages, QRect(rect.left() + 10, rect.top() + 6, rect.width() - 20, 16), title,
                    TitleFont(), kTitleText);
    }

    // A bar is a panel entry in the Bar style with no stripe colour.
    void AddBar(unsigned pages, QRect rect) {
        skin.panels.push_back({pages, rect, PanelStyle::Bar, QColor()});
    }

    void AddNote(unsigned pages, QRect rect, const QString& text, const QFont& font,
                 const QColor& colour, int align = Qt::AlignLeft | Qt::AlignVCenter) {
        skin.notes.push_back({pages, rect, text, font, colour, align});
    }

    // Dividers are drawn in the divider colour on the given pages.
    void AddDivider(unsigned pages, QRect rect) { skin.lines.push_back({pages, rect, kDivider}); }

    // Linear search returning the first control with that section, or null when none has it.
    const Control* Find(const QString& section) const {
        for (const Control& c : skin.controls)
            if (c.section == section) return &c;
        return nullptr;
    }

    // A caption over a group of controls, from their rectangles as the table has them.
    void GroupCaption(const QString& text, const QStringList& sections, int align = Qt::AlignLeft) {
        // Sections not yet added are skipped; pages collects every page any member appears on, so
        // the caption shows wherever the group does.
        QRect united;
        unsigned pages = 0;
        for (const QString& s : sections) {
            const Control* c = Find(s);
            if (c == nullptr) continue;
            united = united.united(c->rect);
            pages |= c->pages;
        }
        // The caption sits 15 pixels above the group's top and is 12 high: a group at top 200 gets
        // a caption on rows 185 to 196, three rows clear.
        AddNote(pages, QRect(united.left(), united.top() - 15, united.width(), 12), text,
                CaptionFont(), kCaptionText, align | Qt::AlignVCenter);
    }
};

// Reaches 8 pixels past each side and is 11 high, ending gap rows above the control: with top 100
// and gap 3 it covers rows 86 to 96.
inline void CaptionAbove(Control& c, const QString& text, int gap = 3) {
    c.caption = {text, QRect(c.rect.left() - 8, c.rect.top() - gap - 11, c.rect.width() + 16, 11),
                 Qt::AlignCenter};
}

// width includes a 4-pixel gap before the control: a control at left 300 with width 60 gets a
// caption from x 240, 56 wide.
inline void CaptionLeft(Control& c, const QString& text, int width) {
    c.caption = {text, QRect(c.rect.left() - width, c.rect.top(), width - 4, c.rect.height()),
                 Qt::AlignLeft | Qt::AlignVCenter};
}

// Joins a base name and index, e.g. "Ch" and 3 give "Ch3".
inline QString Indexed(const char* base, int i) {
    return QString::fromLatin1(base) + QString::number(i);
}

}  // namespace makeskin
