/*
 * Two single-shot QTimers drive a small state machine that shares the flags m_wifiUp,
 * m_adaptorLinked and m_checking. The monitor timer runs Tick, which samples the current WiFi
 * connection, updates the shown level and, when the chosen network first appears, starts a
 * reachability check. While a check runs, Tick returns at once without rearming, and the
 * reachability timer drives Attempt until the adaptor answers or the attempts run out. FinishCheck
 * then restarts the monitor.
 */
#include "ui/app/ConnectionMonitor.h"

#include <utility>

namespace vantrel {

ConnectionMonitor::ConnectionMonitor(WlanList& wlan, std::string adaptorAddress,
                                     ConnectionMonitorHooks hooks, QObject* parent)
    : QObject(parent),
      m_wlan(wlan),
      m_adaptorAddress(std::move(adaptorAddress)),
      m_hooks(std::move(hooks)) {
    // Each run rearms the timer only at its end, so runs never overlap, and a run that starts a
    // check leaves the monitor stopped.
    m_monitorTimer.setSingleShot(true);
    m_monitorTimer.setInterval(kMonitorPeriodMs);
    connect(&m_monitorTimer, &QTimer::timeout, this, &ConnectionMonitor::Tick);
    m_reachabilityTimer.setSingleShot(true);
    m_reachabilityTimer.setInterval(kReachabilityPeriodMs);
    connect(&m_reachabilityTimer, &QTimer::timeout, this, &ConnectionMonitor::ReachabilityTick);
}

void ConnectionMonitor::OnWifiConnect(int interfaceIndex, int networkIndex) {
    AbandonCheck();
    m_wlan.SetChosenInterface(interfaceIndex);
    m_wlan.SetChosenNetwork(networkIndex);
    m_wifiUp = false;
    m_adaptorLinked = false;
    m_monitorTimer.start();
}

void ConnectionMonitor::Start() {
    if (m_wlan.Source().IsDirectLink() && m_wlan.ChosenNetwork() < 0) {
        m_wlan.SetChosenInterface(0);
        m_wlan.SetChosenNetwork(0);
    }
    // During a check FinishCheck restarts the monitor, and any run before then would be ignored by
    // Tick.
    if (!m_checking) m_monitorTimer.start();
}

void ConnectionMonitor::Stop() {
    m_monitorTimer.stop();
    // With no check under way the flags stay as they are, so Start resumes without checking an
    // established link again.
    if (m_checking) {
        AbandonCheck();
        m_adaptorLinked = false;
    }
}

void ConnectionMonitor::Tick() {
    if (m_checking) return;
    // Tick is also public; stopping first means the start at the end schedules from now rather
    // than keeping an earlier pending run.
    m_monitorTimer.stop();

    const WifiConnection connection = m_wlan.CurrentConnection();
    if (connection.connected) {
        m_wifiUp = true;
        std::uint8_t level = SignalLevel(true, connection.quality);
        if (!m_wlan.IsChosenNetwork(connection.ssid)) {
            level = 0;
            m_wifiUp = false;
            m_adaptorLinked = false;
            // Another network is as good as no link: nothing may go out on a stale connection.
            if (m_hooks.clearWorkerConnected) m_hooks.clearWorkerConnected();
        }
        ShowLevel(level);
        // Only the first run after the chosen network comes up starts a check, because later runs
        // see m_adaptorLinked set.
        if (m_wifiUp && !m_adaptorLinked) {
            m_adaptorLinked = true;
            StartCheck();
            // When the check ended inside StartCheck (direct link, or the first attempt answered),
            // FinishCheck has already started the timer, and the start below only restarts it.
            if (m_checking) return;  // the check restarts the monitor when it ends
        }
    } else {
        // Both lines read the text when both had been up.
        if (m_wifiUp) ShowPrompt(kReconnectText);
        if (m_adaptorLinked) ShowPrompt(kReconnectText);
        m_wifiUp = false;
        m_adaptorLinked = false;
        if (m_hooks.clearWorkerConnected) m_hooks.clearWorkerConnected();
        ShowLevel(0);
    }

    m_monitorTimer.start();
}

void ConnectionMonitor::ReachabilityTick() {
    if (!m_checking) return;
    Attempt();
}

int ConnectionMonitor::NextRunInMs() const {
    if (m_reachabilityTimer.isActive()) return m_reachabilityTimer.interval();
    if (m_monitorTimer.isActive()) return m_monitorTimer.interval();
    return -1;
}

void ConnectionMonitor::ShowLevel(std::uint8_t level) {
    // Hooks run only on a change; since m_level starts at 0, an early level 0 sends nothing.
    if (level == m_level) return;
    if (m_hooks.showSignalPictures) m_hooks.showSignalPictures(SignalLevelKeys(level));
    m_level = level;
}

void ConnectionMonitor::ShowPrompt(const char* text) {
    if (m_hooks.showPrompt) m_hooks.showPrompt(QString::fromLatin1(text));
}

void ConnectionMonitor::RetryCheck() {
    // Clearing the flag makes the next run with WiFi up start a fresh check. It does nothing
    // during a check or while WiFi is down.
    if (m_wifiUp && m_adaptorLinked && !m_checking) m_adaptorLinked = false;
}

void ConnectionMonitor::StartCheck() {
    m_checking = true;
    m_attempts = 0;
    if (m_wlan.Source().IsDirectLink()) {
        // A direct link counts as one attempt that succeeds.
        m_attempts = 1;
        FinishCheck(true);
        return;
    }
    Attempt();
}

void ConnectionMonitor::Attempt() {
    ++m_attempts;
    const bool reachable = m_wlan.AdaptorReachable(
        m_adaptorAddress, m_wlan.InterfaceDescription(m_wlan.ChosenInterface()));
    // Attempt 1 runs at once, and failed attempts 1 to 59 each wait 500 ms. The 60th failure ends
    // the check as unreachable after about 29.5 s of waiting plus the probes' own time.
    if (reachable || m_attempts >= kReachabilityAttempts) {
        FinishCheck(reachable);
    } else {
        m_reachabilityTimer.start();
    }
}

void ConnectionMonitor::FinishCheck(bool reachable) {
    m_checking = false;
    m_reachabilityTimer.stop();
    // After a failed check the adaptor-link flag stays set: no new check until the link drops.
    if (reachable) {
        ShowPrompt(kConnectText);
        // The setups are reset before the connect sequence is posted.
        if (m_hooks.resetSetups) m_hooks.resetSetups();
        if (m_hooks.postConnect) m_hooks.postConnect();
    } else {
        ShowPrompt(kReconnectText);
    }
    m_monitorTimer.start();
}

void ConnectionMonitor::AbandonCheck() {
    m_reachabilityTimer.stop();
    m_checking = false;
}

}  // namespace vantrel
