/*
 * Tests a lamp control and a progress bar by painting them and reading pixels back from the
 * grabbed image. The lamp test writes two solid-colour PNGs into a temporary folder and points the
 * picture cache at it with SetPictureFolder. It then checks that the lamp shows the alternate
 * picture while off and the standard one while on. The folder is reset to empty at the end, before
 * QTemporaryDir deletes it. The bar test runs a table of levels and checks the stored level,
 * FilledColumns, and that the painted rows show exactly that many columns of the bar colour from
 * the left.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "ui/controls/CLedCtl.h"
#include "ui/controls/CProgressBar.h"
#include "ui/controls/PictureCache.h"

namespace vantrel {
namespace {

// Grabs the whole widget anew on each call, so the pixel reflects the repaint caused by the setter
// called just before; x and y are in the widget's own frame.
QRgb PixelOf(QWidget& widget, int x, int y) { return widget.grab().toImage().pixel(x, y); }

TEST(CLedCtlTest, DarkAfterCreationAndLitWhenSwitchedOn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QDir(dir.path()).filePath("lit.png")));
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QDir(dir.path()).filePath("dark.png")));
    SetPictureFolder(dir.path());

    QWidget page;
    page.resize(50, 50);
    CLedCtl led(&page, 1600);
    led.setGeometry(5, 5, 8, 8);
    EXPECT_TRUE(led.LoadStdImage("lit.png"));
    EXPECT_TRUE(led.LoadAltImage("dark.png"));
    page.show();

    EXPECT_FALSE(led.IsLedOn());
    EXPECT_EQ(PixelOf(led, 4, 4), QColor(Qt::darkGreen).rgb());
    led.SetLedOn(true);
    EXPECT_EQ(PixelOf(led, 4, 4), QColor(Qt::red).rgb());
    led.SetLedOn(false);
    EXPECT_EQ(PixelOf(led, 4, 4), QColor(Qt::darkGreen).rgb());

    // A lamp whose pictures are missing shows only what lies beneath it.
    const QRgb background = PixelOf(page, 40, 40);
    CLedCtl bare(&page, 1601);
    bare.setGeometry(20, 20, 8, 8);
    // The name points at a file that was never written, so the load fails and the lamp has no
    // picture; it must then show the page background, sampled at (40, 40) where no control lies,
    // both off and on.
    EXPECT_FALSE(bare.LoadStdImage("PNGRes\\nothing.png"));
    EXPECT_EQ(PixelOf(bare, 4, 4), background);
    bare.SetLedOn(true);
    EXPECT_EQ(PixelOf(bare, 4, 4), background);
    SetPictureFolder({});
}

TEST(CProgressBarTest, FillsWidthTimesLevelOverHundredColumnsFromTheLeft) {
    struct Case {
        int level;
        int storedLevel;
        int columns;
    };
    // With a 120-pixel bar, 50 gives 6000/100 = 60 columns, 99 gives 11880/100 = 118 after
    // truncation, and 1 gives 1. Levels are held to 0..100 before storing, so 150 stores 100 and
    // fills all 120 columns, and -20 stores 0.
    const Case cases[] = {{50, 50, 60},  {1, 1, 1},       {0, 0, 0},
                          {99, 99, 118}, {150, 100, 120}, {-20, 0, 0}};
    const QColor color(10, 200, 30);
    QWidget page;
    page.resize(200, 40);
    CProgressBar bar(&page, 1674);
    bar.setGeometry(10, 10, 120, 6);
    bar.SetColor(color);
    page.show();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        bar.SetLevel(c.level);
        EXPECT_EQ(bar.GetLevel(), c.storedLevel);
        EXPECT_EQ(bar.FilledColumns(), c.columns);
        const QImage shown = bar.grab().toImage();
        // Rows 0 and 5 are the top and bottom of the 6-pixel-high bar, so the fill must span its
        // full height.
        for (const int row : {0, 5}) {
            int filled = 0;
            while (filled < shown.width() && shown.pixel(filled, row) == color.rgb()) ++filled;
            EXPECT_EQ(filled, c.columns) << "row " << row;
            // Nothing beyond the filled part.
            for (int x = filled; x < shown.width(); ++x) {
                ASSERT_NE(shown.pixel(x, row), color.rgb());
            }
        }
    }

    // A zero-width bar gives zero filled columns even at full level; the repaint then paints with
    // nothing to fill.
    bar.resize(0, 6);
    bar.SetLevel(100);
    EXPECT_EQ(bar.FilledColumns(), 0);
    bar.repaint();
}

}  // namespace
}  // namespace vantrel
