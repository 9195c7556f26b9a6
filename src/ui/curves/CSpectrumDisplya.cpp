#include "ui/curves/CSpectrumDisplya.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "ui/controls/CTpStatic.h"
#include "ui/controls/PictureCache.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/skin/SkinGeometry.h"

namespace vantrel {

CSpectrumDisplya::CSpectrumDisplya(const SkinReader& skin, const SkinBackground& background,
                                   QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window), m_mainWindow(mainWindow) {
    setWindowTitle(QStringLiteral("Spectrum Display"));
    // A side window: closing it, or leaving it open, never decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Without the picture the window is empty and keeps its size; its controls work all the
    // same. With it the window opens at the picture's size and may be resized.
    m_background = LoadPicture(background.fileName);
    if (m_background.isNull()) {
        SizeWindowToBackground(this, m_background.size());
    } else {
        resize(m_background.size());
        setMinimumSize(m_background.size() / 2);
    }

    const std::string curveSection = "ZoomSpectrumCurve";
    m_zoomCurve = new CSpectrumCtl(this, kZoomSpectrumCurveId);
    m_curveRect = ReadSkinRect(skin, curveSection);
    m_zoomCurve->setGeometry(m_curveRect);
    m_zoomCurve->SetPlotRange(skin.ReadSkinFloat(curveSection, "ValLeft"),
                              skin.ReadSkinFloat(curveSection, "ValTop"),
                              skin.ReadSkinFloat(curveSection, "ValRigth"),
                              skin.ReadSkinFloat(curveSection, "ValBottom"));
    const std::array<QColor, kChannelCount> colors = SkinCurveColors();
    for (int c = 0; c < kChannelCount; ++c) {
        m_zoomCurve->SetChannelColor(c, colors[static_cast<std::size_t>(c)]);
    }
    m_zoomCurve->hide();

    for (int n = 0; n < kChannelCount; ++n) {
        const std::string section = "SpDispChStc" + std::to_string(n);
        auto* label = new CTpStatic(this, kSpDispChStcFirstId + n);
        m_labelRects[static_cast<std::size_t>(n)] = ReadSkinRect(skin, section);
        label->setGeometry(m_labelRects[static_cast<std::size_t>(n)]);
        label->SetText(QStringLiteral("CH%1").arg(n + 1));
        label->setToolTip(
            QStringLiteral("Show CH %1 alone while this window has the focus").arg(n + 1));
        label->setFont(ReadSkinFont(skin, section));
        label->SetTextColor(ReadSkinFontColor(skin, section));
        // These labels are buttons: they take the clicks other labels let through.
        label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        label->installEventFilter(this);
        m_labels[static_cast<std::size_t>(n)] = label;
    }

    if (m_mainWindow) m_mainWindow->installEventFilter(this);
}

CSpectrumDisplya::~CSpectrumDisplya() {
    if (m_mainWindow) m_mainWindow->removeEventFilter(this);
    if (m_source) m_source->SetViewChanged({});
}

CTpStatic* CSpectrumDisplya::ChannelLabel(int n) const {
    if (n < 0 || n >= kChannelCount) return nullptr;
    return m_labels[static_cast<std::size_t>(n)];
}

void CSpectrumDisplya::SetSetup(const SetupRecord* setup, int channelCount) {
    m_zoomCurve->SetSetup(setup);
    m_zoomCurve->SetChannelCount(channelCount);
    m_zoomCurve->SetSelectionOverride(std::nullopt);
    UpdateChannelLabels();
}

std::uint8_t CSpectrumDisplya::ShownGroup() const {
    const SetupRecord* setup = m_zoomCurve->Setup();
    return m_zoomCurve->SelectionOverride().value_or(setup ? setup->GroupEQFlag : 0);
}

const SetupRecord* CSpectrumDisplya::Setup() const { return m_zoomCurve->Setup(); }

void CSpectrumDisplya::ShowSpectrum() {
    show();
    m_zoomCurve->show();
    m_zoomCurve->update();
    raise();
    activateWindow();
}

void CSpectrumDisplya::Enlarge(CSpectrumCtl* source) {
    if (m_source && m_source != source) m_source->SetViewChanged({});
    m_source = source;
    if (!source) {
        m_zoomCurve->SetViewChanged({});
        return;
    }
    m_zoomCurve->CopyViewFrom(*source);
    // The setters never call back, so a change goes across once.
    source->SetViewChanged([this] {
        if (m_source) m_zoomCurve->CopyViewFrom(*m_source);
    });
    m_zoomCurve->SetViewChanged([this] {
        if (m_source) m_source->CopyViewFrom(*m_zoomCurve);
    });
}

void CSpectrumDisplya::UpdateChannelLabels() {
    const SetupRecord* setup = m_zoomCurve->Setup();
    if (!setup) return;
    const std::uint8_t group = ShownGroup();
    for (int n = 0; n < kChannelCount; ++n) {
        const bool selected = ((group >> n) & 1u) != 0;
        // SetTextColor repaints a visible label.
        m_labels[static_cast<std::size_t>(n)]->SetTextColor(selected ? m_zoomCurve->ChannelColor(n)
                                                                     : kUnselectedLabelColor);
    }
}

void CSpectrumDisplya::OnControlMessage(const ControlMessage& message) {
    if (message.message != WM_COMMAND) return;
    const int n = message.id - kSpDispChStcFirstId;
    if (n >= 0 && n < kChannelCount) OnChannelLabelClicked(n);
}

void CSpectrumDisplya::OnChannelLabelClicked(int n) {
    // A label past the amplifier's channels stands for nothing.
    if (!m_zoomCurve->Setup() || n >= m_zoomCurve->ChannelCount()) return;
    m_zoomCurve->SetSelectionOverride(static_cast<std::uint8_t>(1u << n));
    UpdateChannelLabels();
}

void CSpectrumDisplya::ShowEqGroup() {
    if (!m_zoomCurve->SelectionOverride()) return;
    m_zoomCurve->SetSelectionOverride(std::nullopt);
    // What stays on show says which group is in force again.
    UpdateChannelLabels();
}

void CSpectrumDisplya::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_scaledBackground.isNull() ? m_background : m_scaledBackground);
}

QRect CSpectrumDisplya::Scaled(const QRect& skinRect) const {
    if (m_background.isNull() || size() == m_background.size()) return skinRect;
    const double sx = static_cast<double>(width()) / m_background.width();
    const double sy = static_cast<double>(height()) / m_background.height();
    const QPoint topLeft(static_cast<int>(std::lround(skinRect.left() * sx)),
                         static_cast<int>(std::lround(skinRect.top() * sy)));
    const QPoint end(static_cast<int>(std::lround((skinRect.left() + skinRect.width()) * sx)),
                     static_cast<int>(std::lround((skinRect.top() + skinRect.height()) * sy)));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

void CSpectrumDisplya::resizeEvent(QResizeEvent* event) {
    // The picture carries the plot's grid and scale: it scales with the window, and the curve
    // and the labels keep their places on it.
    m_scaledBackground =
        m_background.isNull() || size() == m_background.size()
            ? QImage()
            : m_background.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_zoomCurve->setGeometry(Scaled(m_curveRect));
    for (int n = 0; n < kChannelCount; ++n) {
        m_labels[static_cast<std::size_t>(n)]->setGeometry(
            Scaled(m_labelRects[static_cast<std::size_t>(n)]));
    }
    QWidget::resizeEvent(event);
}

void CSpectrumDisplya::showEvent(QShowEvent* event) {
    ShowEqGroup();
    UpdateChannelLabels();
    QWidget::showEvent(event);
}

void CSpectrumDisplya::hideEvent(QHideEvent* event) {
    ShowEqGroup();
    QWidget::hideEvent(event);
}

void CSpectrumDisplya::closeEvent(QCloseEvent* event) {
    ShowEqGroup();
    // Accepted: the window hides and stays for the next zoom button.
    event->accept();
}

void CSpectrumDisplya::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ShowEqGroup();
    QWidget::changeEvent(event);
}

bool CSpectrumDisplya::eventFilter(QObject* watched, QEvent* event) {
    if (m_mainWindow && watched == m_mainWindow.data()) {
        // The main window hears of losing the focus after the window that took it is already
        // the active one: that tells a focus coming from the main window.
        if (event->type() == QEvent::WindowDeactivate && QApplication::activeWindow() == this) {
            ShowEqGroup();
        }
        return false;
    }
    const auto label = std::find(m_labels.begin(), m_labels.end(), watched);
    if (label == m_labels.end()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Taken, so that the release comes back to the label.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            if ((*label)->rect().contains(mouse->position().toPoint())) {
                const int id = (*label)->Id();
                NotifyHost(*label, {WM_COMMAND, id, id, 0, {}});
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace vantrel
