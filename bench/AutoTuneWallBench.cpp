// Wall time of a whole guided tune from the window (4 channels x 3 positions, 2^16 sweeps)
// against the time the measurements themselves took and against the sweeps' playing time, and
// the time of the analysis after the last sweep: the real window's worker, the virtual car and a
// private PulseAudio server (PULSE_SERVER when set, else one started with
// tests/audio/PulseServer.sh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "CarWindowRig.h"
#include "core/measure/PulseAudioIo.h"
#include "core/model/SetupTransfer.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"
#include "ui/app/AutoTuneDlg.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/app/VantrelDlg.h"
#include "ui/app/WorkerBridge.h"
#include "ui/app/WorkerSession.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {
namespace {

// At 48 kHz one sweep of 65536 samples plays for about 1.365 s.
constexpr std::size_t kSweep = std::size_t{1} << 16;
constexpr int kPositions = 3;

void BM_AutoTuneFourChannelsThreePositions(benchmark::State& state) {
    CarWindowRig rig;
    if (const std::string problem = rig.Start(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    VantrelDlg& window = *rig.window;
    DialogHooks hooks;
    // Every yes/no question the tune asks is answered yes, so no confirmation can block the run.
    hooks.askYesNo = [](const QString&, const QString&) { return true; };
    const Dialogs dialogs(&window, hooks);

    // These totals are summed over all iterations and divided by the number of runs at the end.
    double wall = 0.0;
    double measured = 0.0;
    double analysis = 0.0;
    for (auto _ : state) {
        AutoTuneDlgContext context;
        // The model is read through the window each time the dialog asks, so it sees the window's
        // current setups.
        context.model = [&]() -> const ParameterModel& { return window.Model(); };
        context.imageChannels = 4;
        context.sink = window.Session();
        context.dialogs = &dialogs;
        context.audio = [](const AutoTuneChoices& choices) -> std::unique_ptr<AudioIo> {
            PulseAudioOptions o;
            o.Sink = choices.sink;
            o.Source = choices.source;
            return std::make_unique<PulseAudioIo>(o);
        };
        // The combo boxes below choose from these devices by their data. If findData does not find
        // a name it returns -1, which leaves that box with nothing selected.
        context.devices = {{"vantrel_line", "line", 2, false},
                           {"vantrel_mic.monitor", "mic", 2, true}};
        AutoTuneDlg dialog(std::move(context), &window);
        dialog.show();
        AutoTuneSetupPage* page = dialog.SetupPage();
        page->PositionsBox()->setValue(kPositions);
        page->SinkBox()->setCurrentIndex(page->SinkBox()->findData(QStringLiteral("vantrel_line")));
        page->SourceBox()->setCurrentIndex(
            page->SourceBox()->findData(QStringLiteral("vantrel_mic.monitor")));
        page->LengthBox()->setCurrentIndex(page->LengthBox()->findData(int(kSweep)));
        // Moves from the setup page to measuring. The first MeasureNext depends on this step.
        dialog.GoNext();
        // The microphone is moved at once: the prompt's wait is the user's, not the tool's.
        for (int p = 0; p < kPositions; ++p) {
            const auto begin = std::chrono::steady_clock::now();
            dialog.MeasureNext();
            // A pass fails if the runner is still running after 120 s, or if the dialog did not
            // move on to position p + 1.
            if (!RunEventsUntil([&] { return !dialog.Runner().Running(); }, 120000) ||
                dialog.NextPosition() != p + 1) {
                state.SkipWithError("a pass failed");
                return;
            }
            // Wall time covers the whole pass, including event handling. Measured time comes from
            // the runner's own timing of the measurement.
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            measured += dialog.Runner().LastTiming().measureSeconds;
        }
        const auto begin = std::chrono::steady_clock::now();
        // The second GoNext, after the last position, is the step timed as the analysis.
        dialog.GoNext();
        analysis += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!dialog.Result().Ok) {
            state.SkipWithError(dialog.Result().Error.c_str());
            return;
        }
    }
    // At least 1 so that the division below cannot be by zero.
    const double runs = std::max<double>(1.0, double(state.iterations()));
    // Sweeps for 4 channels at 3 positions: 4 × 3 × 65536 / 48000 ≈ 16.4 s of playing time.
    const double sweeps = 4.0 * kPositions * double(kSweep) / 48000.0;
    state.counters["wall_s"] = wall / runs;
    state.counters["measure_s"] = measured / runs;
    state.counters["sweeps_s"] = sweeps;
    // Both totals are summed over the same runs, so the count of runs cancels out. The ratio is 0
    // when nothing was measured.
    state.counters["ratio_to_measure"] = measured > 0.0 ? wall / measured : 0.0;
    state.counters["ratio_to_sweeps"] = wall / runs / sweeps;
    state.counters["analysis_s"] = analysis / runs;
}
// A single iteration, because each one plays about 16 s of sweeps through the server.
BENCHMARK(BM_AutoTuneFourChannelsThreePositions)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace vantrel
