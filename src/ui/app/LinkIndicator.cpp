/*
 * Turns each link report into the window's look. Show skips repeated reports, switches the
 * controls between live and grey through SetLive, and passes PromptFor's line to the prompt
 * callback. m_lost stays set from a NotAnswering report until the next Connected one. Connecting
 * and Connected are therefore announced as reconnecting and reconnected only after such a loss.
 */
#include "ui/app/LinkIndicator.h"

#include "ui/controls/CGdipButton.h"
#include "ui/controls/CLedCtl.h"
#include "ui/controls/CTpStatic.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

namespace {

// The status formats with dashes for digits: nothing is known.
constexpr const char* kNoVoltage = "--.- V";
constexpr const char* kNoTemperature = "-- C";
constexpr const char* kNoRunningTime = "-- m";

}  // namespace

LinkIndicator::LinkIndicator(SkinControls& controls, std::function<void(const QString&)> prompt)
    : m_controls(controls), m_prompt(std::move(prompt)) {}

QString LinkIndicator::PromptFor(const LinkView& link, bool afterLoss) {
    const QString adaptor = QString::fromStdString(link.adaptor);
    // No network wins over any worker state.
    if (!link.network) return QString::fromLatin1(kNoNetworkText);
    switch (link.state) {
        case LinkState::NotAnswering:
            return QStringLiteral("Adaptor %1 not answering, retrying...").arg(adaptor);
        case LinkState::Connecting:
            return afterLoss ? QStringLiteral("Adaptor %1 answering, reconnecting...").arg(adaptor)
                             : QString();
        case LinkState::Connected:
            return afterLoss ? QStringLiteral("Adaptor %1 reconnected.").arg(adaptor) : QString();
        // Offline says nothing: the grey look is the whole report.
        case LinkState::Offline:
            break;
    }
    return {};
}

void LinkIndicator::Show(const LinkView& link) {
    // The first report is always handled, even if it equals the default m_last, but it gives no
    // prompt.
    const bool first = !m_shown;
    m_shown = true;
    if (!first && link == m_last) return;
    m_last = link;
    // Set before the prompt so that NotAnswering counts as a loss. It is cleared after the prompt
    // so that "reconnected" is said once.
    if (link.network && link.state == LinkState::NotAnswering) m_lost = true;
    // A network that went takes the link with it, whatever the worker last said.
    SetLive(link.network && link.state == LinkState::Connected);
    // At start the monitor has not looked at the network yet: the grey says enough.
    const QString text = first ? QString() : PromptFor(link, m_lost);
    if (!text.isEmpty() && m_prompt) m_prompt(text);
    if (link.network && link.state == LinkState::Connected) m_lost = false;
}

void LinkIndicator::SetLive(bool live) {
    // Repeats do nothing. Since m_live starts true, a first Connected report changes no control.
    if (m_live == live) return;
    m_live = live;
    if (m_controls.WiFiBtn) m_controls.WiFiBtn->SetGreyLook(!live);
    if (m_controls.ModelStc) m_controls.ModelStc->setEnabled(live);
    for (CTpStatic* label : {m_controls.VoltageStc, m_controls.TempStc, m_controls.RunTimeStc}) {
        if (label) label->setEnabled(live);
    }
    // Only going grey resets the texts and turns every clip LED off.
    if (live) return;
    // The next status read fills them in again.
    if (m_controls.VoltageStc) m_controls.VoltageStc->SetText(QString::fromLatin1(kNoVoltage));
    if (m_controls.TempStc) m_controls.TempStc->SetText(QString::fromLatin1(kNoTemperature));
    if (m_controls.RunTimeStc) m_controls.RunTimeStc->SetText(QString::fromLatin1(kNoRunningTime));
    for (CLedCtl* led : m_controls.ClipLedStc) {
        if (led) led->SetLedOn(false);
    }
}

}  // namespace vantrel
