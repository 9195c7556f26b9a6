#pragma once

// One response curve on a plain widget that applies what a drag proposes as the EQ editor does,
// with the pixel and pointer helpers its tests share.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "ui/controls/ControlHost.h"
#include "ui/curves/CSpectrumCtl.h"
#include "core/response/ChannelResponse.h"
#include "core/response/ExactResponse.h"
#include "ui/window/SkinLayout.h"

namespace vantrel::curve_test {

inline constexpr int kCurveId = 1771;
// With the default plot (12.6..25119 Hz, -27..9 dB) a row is 0.1 dB and a column just under
// 0.01 decade.
inline constexpr int kWidth = 330;
inline constexpr int kHeight = 360;
inline constexpr int kZeroDbRow = 90;

inline const QColor kRed(255, 96, 96);
inline const QColor kGreen(0, 255, 0);
inline const QColor kDimRed(85, 32, 32);
inline const QColor kDimGreen(0, 85, 0);

// The curve's window. When `applies` is set it does what the EQ editor does with a point the curve
// moved: the proposal goes into every selected channel of the setup.
class TestHost : public QWidget, public ControlHost {
public:
    void OnControlMessage(const ControlMessage& message) override {
        messages.push_back(message);
        if (!applies || !curve || message.message != UM_CURVE_POINT_MOVED) return;
        const CSpectrumCtl::PointProposal& proposal = curve->Proposal();
        if (!proposal.moved) return;
        for (int c = 0; c < curve->ChannelCount(); ++c) {
            if (((setup->GroupEQFlag >> c) & 1u) == 0) continue;
            CSpectrumCtl::MovePoint(
                setup->Channels[static_cast<std::size_t>(c)]
                    .CustomEQ[static_cast<std::size_t>(proposal.point)],
                proposal.freq, proposal.gain);
        }
    }
    std::vector<ControlMessage> messages;
    bool applies = true;
    CSpectrumCtl* curve = nullptr;
    SetupRecord* setup = nullptr;
};

inline double Distance(const QColor& a, const QColor& b) {
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// A pointer move without a button, as the window system delivers it to a tracking widget.
inline void Hover(QWidget* widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class CSpectrumCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.resize(kWidth + 20, kHeight + 20);
        curve = new CSpectrumCtl(&m_host, kCurveId);
        curve->setGeometry(0, 0, kWidth, kHeight);
        const auto colors = SkinCurveColors();
        for (int c = 0; c < kChannelCount; ++c) {
            curve->SetChannelColor(c, colors[static_cast<std::size_t>(c)]);
        }
        curve->SetEditable(true);
        curve->SetSetup(&setup);
        m_host.curve = curve;
        m_host.setup = &setup;
        m_host.show();
    }

    ChannelRecord& Channel(int c) { return setup.Channels[static_cast<std::size_t>(c)]; }
    EqPoint& Point(int c, int j) { return Channel(c).CustomEQ[static_cast<std::size_t>(j)]; }
    QPoint At(const EqPoint& point) const {
        return {curve->ColumnOf(point.Freq), curve->RowOf(point.Gain)};
    }
    QColor Pixel(int x, int y) const { return curve->grab().toImage().pixelColor(x, y); }

    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(curve, Qt::LeftButton, {}, from);
        QTest::mouseMove(curve, to);
        QTest::mouseRelease(curve, Qt::LeftButton, {}, to);
    }

    SetupRecord setup;  // outlives the host and its curve
    TestHost m_host;
    CSpectrumCtl* curve = nullptr;
};

}  // namespace vantrel::curve_test
