// Live mode in the real window against the virtual car through a private PulseAudio server
// (PULSE_SERVER when set, else one started with tests/audio/PulseServer.sh): from an edit reaching
// the amplifier to the drawn curve showing 90 % of its change in dB with fast averaging (a point
// of +6 dB at 1 kHz typed on the EQ page, and taken back), the curves drawn a second, and the
// window thread's share of one core meanwhile (the analysis runs on a thread of its own:
// live_bench measures it).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "CarWindowRig.h"
#include "ui/app/LiveAnalysis.h"
#include "ui/controls/CTpEdit.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {
namespace {

constexpr int kWaitMs = 20000;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The drawn curve at 1 kHz.
std::optional<double> At1k(const VantrelDlg& window) {
    const auto overlay = window.Controls().EQSpectrumCurve->Live();
    if (!overlay || !overlay->Curve) return std::nullopt;
    const LiveCurve& curve = *overlay->Curve;
    const auto i = static_cast<std::size_t>(
        std::lower_bound(curve.Hz.begin(), curve.Hz.end(), 1000.0) - curve.Hz.begin());
    return curve.Db[i] + overlay->OffsetDb;
}

void Type(CTpEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void BM_LiveEditToCurve(benchmark::State& state) {
    CarWindowRig rig;
    // No tweeter marks: the woofer plays alone without a question.
    const std::string problem = rig.Start([](sim::VirtualAmplifier& amp) {
        const std::uint8_t marks[4] = {4, 4, 9, 20};
        amp.WriteMemory(sim::kChannelAssignAddress, marks, 4);
    });
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    VantrelDlg& window = *rig.window;
    window.ShowEqPage();
    ParameterModel tune = window.Model();
    tune.CurrentSetup().GroupEQFlag = 0x02;  // the EQ page edits CH 2
    window.Tune().Edit(tune, {});
    const SkinControls& k = window.Controls();
    Type(k.CustmEQFreqEdt[0], QStringLiteral("1000"));
    // The window thread's share of a core without live mode, for comparison.
    const double idleCpu = ThreadCpuSeconds();
    const auto idleStart = std::chrono::steady_clock::now();
    RunEventsUntil([] { return false; }, 3000);
    const double idleShare =
        (ThreadCpuSeconds() - idleCpu) /
        std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
    LiveChoices choices;
    choices.channel = 1;
    choices.sink = "vantrel_line";
    choices.source = "vantrel_mic.monitor";
    window.Live().SetChoices(choices);
    if (!window.Live().Start() ||
        !RunEventsUntil([&] { return At1k(window).has_value(); }, kWaitMs)) {
        state.SkipWithError("live mode did not start");
        return;
    }
    RunEventsUntil([] { return false; }, 1000);

    // Drawn a second, and the window thread's work for it.
    int drawn = 0;
    std::shared_ptr<const LiveOverlay> last = k.EQSpectrumCurve->Live();
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    RunEventsUntil(
        [&] {
            if (k.EQSpectrumCurve->Live() != last) {
                last = k.EQSpectrumCurve->Live();
                ++drawn;
            }
            return false;
        },
        3000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double windowShare = (ThreadCpuSeconds() - cpu) / wall;

    double fromArrival = 0.0;
    double fromTyping = 0.0;
    int edits = 0;
    bool up = true;
    for (auto _ : state) {
        const double before = *At1k(window);
        const auto typed = std::chrono::steady_clock::now();
        Type(k.CustmEQGainEdt[0], up ? QStringLiteral("6") : QStringLiteral("0"));
        if (!RunEventsUntil([&] { return window.Session()->EditsSettled(); }, kWaitMs)) {
            state.SkipWithError("the edit did not reach the amplifier");
            return;
        }
        const auto arrived = std::chrono::steady_clock::now();
        const double goal = before + 0.9 * (up ? 6.0 : -6.0);
        if (!RunEventsUntil(
                [&] {
                    const auto now = At1k(window);
                    return now && (up ? *now >= goal : *now <= goal);
                },
                kWaitMs)) {
            state.SkipWithError("the curve did not show the edit");
            return;
        }
        const auto shown = std::chrono::steady_clock::now();
        fromArrival += std::chrono::duration<double>(shown - arrived).count();
        fromTyping += std::chrono::duration<double>(shown - typed).count();
        ++edits;
        up = !up;
        // Settled at the new level before the next edit.
        RunEventsUntil([] { return false; }, 1000);
    }
    // One repaint of the EQ page's curve, with the live curve over it and without.
    const auto repaintMs = [&] {
        const auto from = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) k.EQSpectrumCurve->repaint();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
                   .count() /
               20.0;
    };
    state.counters["repaint_live_ms"] = repaintMs();
    window.Live().StopAndWait(5000);
    state.counters["repaint_plain_ms"] = repaintMs();
    state.counters["arrival_to_90pct_s"] = fromArrival / std::max(edits, 1);
    state.counters["typed_to_90pct_s"] = fromTyping / std::max(edits, 1);
    state.counters["drawn_per_s"] = drawn / wall;
    state.counters["window_core_share"] = windowShare;
    state.counters["idle_window_core_share"] = idleShare;
}
BENCHMARK(BM_LiveEditToCurve)->Iterations(6)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vantrel
