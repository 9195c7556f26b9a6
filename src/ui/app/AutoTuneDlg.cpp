/*
 * A three-page wizard (setup, measure, result) that drives one measurement runner through three
 * kinds of pass: a level check with the shortest sweep on one channel, a measure pass over all
 * chosen channels at one microphone position, and a verify pass at position 1 after Apply. m_pass
 * records which pass runs, so the runner's progress, measured and finished callbacks route their
 * results to the right page; OnFinished resets it and refreshes the buttons. Measurements kept in
 * the car's folder are counted as done only while they match the tune in the window, and a new
 * series deletes them and saves the model it is measured with. Closing while a pass runs cancels
 * it first and closes once the runner reports back.
 */
#include "ui/app/AutoTuneDlg.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/model/TweeterGuard.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/app/AutoTuneResultPage.h"
#include "ui/app/EditorContext.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {

namespace {

// The level check's sweep: the shortest, so that nothing long plays before the levels are known.
constexpr std::size_t kLevelCheckLength = kMinSweepLength;

// ", taken 2024-05-01 14:32 to 14:40" in local time; empty when the files do not say.
QString TakenText(const TuneFolder& folder) {
    // The span is a pair of epoch seconds, from and to; none means the files give no times.
    const auto span = folder.TakenSpan();
    if (!span) return {};
    const QDateTime from = QDateTime::fromSecsSinceEpoch(span->first);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(span->second);
    QString text = QStringLiteral(", taken ") + from.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    // Compared at minute precision, so a span within one minute, e.g. 14:32:05 to 14:32:50, prints
    // only its start.
    if (to.toString(QStringLiteral("yyyy-MM-dd hh:mm")) !=
        from.toString(QStringLiteral("yyyy-MM-dd hh:mm"))) {
        // The end repeats the date only when it falls on another day.
        text += QStringLiteral(" to ") +
                to.toString(from.date() == to.date() ? QStringLiteral("hh:mm")
                                                     : QStringLiteral("yyyy-MM-dd hh:mm"));
    }
    return text;
}

}  // namespace

AutoTuneDlg::AutoTuneDlg(AutoTuneDlgContext context, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(context)) {
    setWindowTitle(QStringLiteral("Auto tune"));
    const ParameterModel& model = m_ctx.model();
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    // Preloaded with the choices the command remembered from the last time the dialog closed.
    m_setup = new AutoTuneSetupPage(model, m_ctx.imageChannels, m_ctx.devices, m_pages);
    if (m_ctx.choices) m_setup->SetChoices(*m_ctx.choices);
    m_measure = new AutoTuneMeasurePage(m_pages);
    m_result = new AutoTuneResultPage(m_pages);
    m_pages->addWidget(m_setup);
    m_pages->addWidget(m_measure);
    m_pages->addWidget(m_result);
    layout->addWidget(m_pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(QStringLiteral("< Back"), this);
    m_next = new QPushButton(QStringLiteral("Next >"), this);
    m_next->setObjectName(QStringLiteral("TuneNext"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_next->setDefault(true);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    resize(880, 720);

    connect(m_back, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_setup->LevelCheckButton(), &QPushButton::clicked, this, [this] { LevelCheck(); });
    connect(m_measure->MeasureButton(), &QPushButton::clicked, this, [this] { MeasureNext(); });
    // Cancel only asks the runner to stop; OnFinished then reports the outcome and re-enables the
    // buttons.
    connect(m_measure->CancelButton(), &QPushButton::clicked, this, [this] { m_runner->Cancel(); });
    connect(m_result->ApplyButton(), &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_result->VerifyButton(), &QPushButton::clicked, this, [this] { Verify(); });

    // A runner handed in by the command outlives the dialog; without one the dialog owns a runner
    // for its own lifetime.
    m_runner = m_ctx.runner;
    if (!m_runner) {
        m_ownRunner = std::make_unique<TuneMeasureRunner>(*m_ctx.sink, nullptr);
        m_runner = m_ownRunner.get();
    }
    // Audio is opened on demand with m_choices as fixed when the pass starts; without an audio
    // factory the runner gets nullptr.
    m_runner->SetAudio([this] { return m_ctx.audio ? m_ctx.audio(m_choices) : nullptr; });
    m_runner->progress = [this](int done, int total, const QString& what) {
        const int perPass = std::max(total, 1);
        const bool measuring = m_pass == Pass::Measure;
        // A measure pass shows progress across all positions: with total 4, 3 positions and
        // m_nextPosition 1, done 2 shows 6 of 12. Other passes show the pass alone, and verify
        // mirrors it on the result page.
        const int base = measuring ? m_nextPosition * perPass : 0;
        m_measure->SetProgress(base + done, measuring ? perPass * m_choices.positions : perPass);
        m_measure->SetStatus(what);
        if (m_pass == Pass::Verify) {
            m_result->SetProgress(done, perPass);
            m_result->SetStatus(what);
        }
    };
    m_runner->measured = [this](int channel, int position, const MeasureResult& result) {
        OnMeasured(channel, position, result);
    };
    m_runner->meter = [this](const std::vector<float>& peaks) {
        // An input index that is negative or past the peaks reported reads as 0.
        const auto at = [&](int i) {
            return i >= 0 && std::size_t(i) < peaks.size() ? peaks[std::size_t(i)] : 0.0f;
        };
        m_measure->ShowMeter(at(m_choices.map.MicrophoneInput), at(m_choices.map.LoopbackInput));
    };
    m_runner->finished = [this](const TuneMeasureOutcome& outcome) { OnFinished(outcome); };
    m_runner->restoredLater = [this](bool restored) {
        m_measure->SetStatus(restored ? QStringLiteral("The amplifier plays the tune as before.")
                                      : QStringLiteral("The amplifier could not be put back."));
    };

    // Read before the first page shows, so the measure page can count the kept positions.
    if (m_ctx.folder) LoadStored(*m_ctx.folder);
    ShowPage(kSetupPage);
}

// The measurements kept for this car are offered only while they are of the tune in the window:
// taken with it, or with one that differs only in what a tune sets (delays, trims, EQ).
void AutoTuneDlg::LoadStored(const std::filesystem::path& folder) {
    m_stored = LoadTuneFolder(folder);
    if (m_stored.Empty()) return;
    std::vector<int> channels;
    for (const auto& [channel, positions] : m_stored.Channels) channels.push_back(channel);
    // An empty reason means the kept tune matches on the measured channels; any reason makes the
    // measurements stale.
    const std::string why =
        m_stored.MeasuredWith
            ? TuneChangedSince(*m_stored.MeasuredWith, m_ctx.model(), channels)
            : std::string("the tune they were taken with is not kept with them");
    if (why.empty()) return;
    m_earlier = QStringLiteral("The measurements kept for it%1 are not of this tune (%2): "
                               "measuring replaces them.")
                    .arg(TakenText(m_stored), QString::fromStdString(why));
    // Dropped from memory only; the files stay until a new series removes them in MeasureNext.
    m_stored = {};
}

QString AutoTuneDlg::SourceText() const {
    if (!m_ctx.folder) {
        return QStringLiteral("The measurements are not kept: no amplifier is connected.");
    }
    std::vector<int> channels;
    int positions = 0;
    for (const auto& [channel, kept] : m_stored.Channels) {
        channels.push_back(channel);
        // Reports the most positions any channel has, hence "up to".
        positions = std::max(positions, int(kept.size()));
    }
    const QString whose = QStringLiteral("Measurements of the %1").arg(m_ctx.keptWith);
    // m_earlier, when set, explains why stale measurements were not offered.
    if (channels.empty()) return whose + QStringLiteral(": none yet. ") + m_earlier;
    return whose + QStringLiteral(": %1 at up to %2 positions%3.")
                       .arg(ChannelListText(channels))
                       .arg(positions)
                       .arg(TakenText(m_stored));
}

AutoTuneDlg::~AutoTuneDlg() {
    // Handed back even on cancel, so the next run reopens on these choices.
    if (m_ctx.remember) m_ctx.remember(m_setup->Choices());
    // A runner that outlives the dialog hears nothing of it any more; a pass still under way
    // stops and puts the amplifier back on its own.
    m_runner->Cancel();
    // Every callback captures this; clearing them keeps a runner that outlives the dialog from
    // calling into it.
    m_runner->SetAudio(nullptr);
    m_runner->progress = nullptr;
    m_runner->measured = nullptr;
    m_runner->meter = nullptr;
    m_runner->finished = nullptr;
    m_runner->restoredLater = nullptr;
}

int AutoTuneDlg::CurrentPage() const { return m_pages->currentIndex(); }

void AutoTuneDlg::ShowPage(int page) {
    m_pages->setCurrentIndex(page);
    // Entering the measure page recounts the kept positions against the current choices, so going
    // back and changing channels or positions is taken into account.
    if (page == kMeasurePage) ShowStored();
    UpdateButtons();
}

void AutoTuneDlg::UpdateButtons() {
    const bool busy = m_runner->Running();
    const int page = CurrentPage();
    m_back->setEnabled(!busy && page > kSetupPage);
    // Next on the measure page needs every position measured; the result page has no Next.
    m_next->setEnabled(!busy && page < kResultPage && (page == kSetupPage || AllMeasured()));
    m_setup->LevelCheckButton()->setEnabled(!busy);
    m_measure->MeasureButton()->setEnabled(!busy);
    m_measure->CancelButton()->setEnabled(busy);
    m_measure->MeasureButton()->setText(
        AllMeasured() ? QStringLiteral("Measure again")
                      : QStringLiteral("Measure position %1").arg(m_nextPosition + 1));
    // Apply is offered once per analysis and Verify only after it.
    m_result->ApplyButton()->setEnabled(!busy && m_tune.Ok && !m_applied);
    m_result->VerifyButton()->setEnabled(!busy && m_applied);
    // While busy the button reads Cancel, since reject cancels the running pass.
    m_close->setText(busy ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

void AutoTuneDlg::GoNext() {
    if (m_runner->Running()) return;
    if (CurrentPage() == kSetupPage) {
        if (const QString problem = m_setup->Problem(); !problem.isEmpty()) {
            m_ctx.dialogs->Warn(problem, windowTitle());
            return;
        }
        if (!ConfirmTweeters()) return;
        // Fixed here: the later pages use this copy, not later edits on the setup page.
        m_choices = m_setup->Choices();
        ShowPage(kMeasurePage);
    } else if (CurrentPage() == kMeasurePage && AllMeasured()) {
        // Analysed before the page shows so the result page has its curves and predictions.
        Analyse();
        ShowPage(kResultPage);
    }
}

void AutoTuneDlg::GoBack() {
    if (m_runner->Running() || CurrentPage() == kSetupPage) return;
    ShowPage(CurrentPage() - 1);
}

bool AutoTuneDlg::ConfirmTweeters() {
    const ParameterModel& model = m_ctx.model();
    for (const int c : m_setup->Choices().channels) {
        if (!IsUnprotectedTweeter(model, c)) continue;
        const QString text =
            QStringLiteral(
                "%1 is marked as a tweeter, and its high-pass is off or below %2 Hz: "
                "the sweep's low end can destroy a tweeter. Sweep it anyway?")
                .arg(ChannelMarkName(model, c))
                .arg(double(kTweeterSafeHighPassHz), 0, 'f', 0);
        // Each unprotected chosen tweeter is asked about in turn; one No stops the whole step.
        if (!m_ctx.dialogs->AskYesNo(text, windowTitle())) return false;
    }
    return true;
}

bool AutoTuneDlg::AllMeasured() const {
    // An empty channel list never counts as measured, so Next stays off.
    return !m_choices.channels.empty() && m_nextPosition >= m_choices.positions;
}

// The stored positions of the chosen channels count as measured, in order, while every channel
// has them; their curves show.
void AutoTuneDlg::ShowStored() {
    m_measure->ClearCurves();
    m_nextPosition = 0;
    // Counts positions from 0 while every chosen channel has that one kept; the first gap ends the
    // count, e.g. positions 0 and 2 kept but 1 missing for a channel counts one.
    while (m_nextPosition < m_choices.positions &&
           std::all_of(m_choices.channels.begin(), m_choices.channels.end(), [&](int c) {
               return m_stored.Find(c, TunePositionName(m_nextPosition)) != nullptr;
           })) {
        ++m_nextPosition;
    }
    for (const int c : m_choices.channels) {
        for (int p = 0; p < m_nextPosition; ++p) {
            // Find cannot return null here, since the loop above counted only positions every
            // channel has.
            m_measure->AddCurve(c, p, m_stored.Find(c, TunePositionName(p))->Position.Response);
        }
    }
    const int perPass = int(m_choices.channels.size());
    m_measure->SetProgress(m_nextPosition * perPass, perPass * m_choices.positions);
    m_measure->SetSource(SourceText());
    if (AllMeasured()) {
        m_measure->SetPrompt(QStringLiteral("Every position is measured: Next shows the result."));
    } else if (m_nextPosition == 0) {
        m_measure->SetPrompt(QStringLiteral(
            "Put the microphone at the listener's head, then press Measure position 1."));
    } else {
        m_measure->SetPrompt(QStringLiteral("Move the microphone to position %1 (around the "
                                            "listener's head), then press Measure position %1.")
                                 .arg(m_nextPosition + 1));
    }
    // Only the first problem reading the folder is shown.
    if (!m_stored.Problems.empty()) {
        m_measure->SetStatus(QString::fromStdString("Not read: " + m_stored.Problems.front()));
    }
}

void AutoTuneDlg::MeasureNext() {
    if (m_runner->Running()) return;
    // Starting at position 0, or measuring again once all positions are done, begins a fresh
    // series; otherwise the pass continues at m_nextPosition.
    if (AllMeasured() || m_nextPosition == 0) {
        // A new series: the earlier measurements go, also from the folder, whose one tune
        // measured with is the new series' from now on: none of them is read against it later.
        bool kept = !m_ctx.folder || RemoveTuneMeasurements(*m_ctx.folder);
        m_stored = {};
        m_earlier.clear();
        m_nextPosition = 0;
        m_measure->ClearCurves();
        // The window's model becomes the tune this series is measured with, saved so a later
        // LoadStored can check the files against it.
        m_stored.MeasuredWith = m_ctx.model();
        if (m_ctx.folder) kept = SaveMeasuredWith(*m_ctx.folder, *m_stored.MeasuredWith) && kept;
        if (!kept) {
            m_measure->SetStatus(QStringLiteral("Cannot keep the measurements in %1")
                                     .arg(QString::fromStdString(m_ctx.folder->string())));
        }
    }
    StartPass(Pass::Measure, m_choices.channels, m_nextPosition);
}

void AutoTuneDlg::LevelCheck() {
    if (m_runner->Running()) return;
    if (const QString problem = m_setup->Problem(); !problem.isEmpty()) {
        m_setup->ShowLevelCheck(problem, false);
        return;
    }
    if (!ConfirmTweeters()) return;
    m_choices = m_setup->Choices();
    m_setup->ShowLevelCheck(QStringLiteral("Playing a short sweep..."), true);
    // Tells OnFinished whether OnMeasured already reported, so a failure outcome does not
    // overwrite that report.
    m_levelCheckSaid = false;
    // Only the first chosen channel plays, at position 0.
    StartPass(Pass::LevelCheck, {m_choices.channels.front()}, 0);
}

void AutoTuneDlg::Verify() {
    if (m_runner->Running() || !m_applied) return;
    std::vector<int> channels;
    for (const ChannelTune& ch : m_tune.Channels) {
        // Only channels the tune actually set are measured again.
        if (ch.Ok) channels.push_back(ch.Channel);
    }
    // Cleared so a second Verify does not mix in the first one's measurements.
    m_verifyInputs.clear();
    m_result->SetStatus(QStringLiteral("Put the microphone back at position 1: verifying..."));
    StartPass(Pass::Verify, channels, 0);
}

bool AutoTuneDlg::StartPass(Pass pass, const std::vector<int>& channels, int position) {
    const ParameterModel& model = m_ctx.model();
    TuneMeasureJob job;
    job.Channels = channels;
    job.Position = position;
    job.Setup = model.CurrentSetupIndex;
    job.ImageChannels = m_ctx.imageChannels;
    // Verifying hears the channel as it now plays, its new EQ included.
    job.BypassEq = pass != Pass::Verify && m_choices.bypassEq;
    job.Settings = m_choices.settings;
    // Only the sweep length changes for a level check; the chosen level and other settings stay.
    if (pass == Pass::LevelCheck) job.Settings.Sweep.Length = kLevelCheckLength;
    job.Map = m_choices.map;
    // Set before Start so the pass's callbacks find it, and reset when Start refuses.
    m_pass = pass;
    if (!m_runner->Start(job)) {
        m_pass = Pass::None;
        // Tells a restore still owed apart from other refusals; both pages show it, since either
        // may be the one in view.
        const QString why = m_runner->RestoreOwed()
                                ? QStringLiteral("The amplifier is not back as it was yet.")
                                : QStringLiteral("Cannot measure now.");
        m_measure->SetStatus(why);
        m_setup->ShowLevelCheck(why, false);
        return false;
    }
    UpdateButtons();
    return true;
}

void AutoTuneDlg::OnMeasured(int channel, int position, const MeasureResult& result) {
    if (m_pass == Pass::LevelCheck) {
        // A result flagged as not acoustic is reported as wrong wiring with the errors it lists.
        if (result.NotAcoustic) {
            QString why;
            for (const std::string& e : result.Errors) why += QString::fromStdString(e) + " ";
            m_setup->ShowLevelCheck(QStringLiteral("Wrong wiring: %1(Play to and Record from "
                                                   "above.)")
                                        .arg(why),
                                    false);
            m_levelCheckSaid = true;
            return;
        }
        if (!result.Ok) return;  // the outcome says why
        // Headroom is the negated peak: a peak of -12.3 dBFS shows headroom 12.3 dB, judged
        // against the sweep level chosen.
        const LevelAdvice advice = AdviseLevel(result, m_choices.settings.Sweep.LevelDbfs);
        m_setup->ShowLevelCheck(
            QStringLiteral("Headroom %1 dB (peak %2 dBFS), SNR %3: %4")
                .arg(-result.PeakDbfs, 0, 'f', 1)
                .arg(result.PeakDbfs, 0, 'f', 1)
                .arg(result.SnrDb ? QStringLiteral("%1 dB").arg(*result.SnrDb, 0, 'f', 0)
                                  : QStringLiteral("-"))
                .arg(advice.Good ? QStringLiteral("the levels are right")
                                 : QString::fromStdString(advice.Text)),
            advice.Good);
        m_levelCheckSaid = true;
        return;
    }
    if (!result.Ok) return;
    // Verify never bypasses the EQ, so its measurements record it as on.
    const bool bypassed = m_pass != Pass::Verify && m_choices.bypassEq;
    const std::string name = TunePositionName(position);
    const std::time_t now = std::time(nullptr);
    std::string error;
    std::optional<StoredPosition> stored;
    // Only measure passes write files; verify measurements go through the same text format without
    // one.
    if (m_pass == Pass::Measure && m_ctx.folder) {
        stored = SaveTuneMeasurement(*m_ctx.folder, channel, name, result, m_choices.settings,
                                     bypassed, now, &error);
    } else {
        // Read back from the text a file would hold, so that it is taken exactly as one read later.
        stored = ReadTunePosition(
            FormatTuneMeasurement(channel, name, result, m_choices.settings, bypassed, now),
            &error);
        if (stored) stored->Name = name;
    }
    if (!stored) {
        m_measure->SetStatus(QString::fromStdString(error));
        return;
    }
    // Verify measurements feed VerifyTune at the pass's end and never replace kept positions.
    if (m_pass == Pass::Verify) {
        TuneChannelInput input;
        input.Channel = channel;
        input.Positions.push_back(stored->Position);
        m_verifyInputs.push_back(std::move(input));
        return;
    }
    m_measure->AddCurve(channel, position, stored->Position.Response);
    // Stored alongside kept positions, so Analyse uses both.
    m_stored.Put(channel, std::move(*stored));
}

void AutoTuneDlg::OnFinished(const TuneMeasureOutcome& outcome) {
    // Copied and reset first, so UpdateButtons sees no pass and a new one may start.
    const Pass pass = m_pass;
    m_pass = Pass::None;
    const bool done = outcome.end == TuneMeasureOutcome::End::Done;
    const QString back = outcome.restored
                             ? QStringLiteral("The amplifier plays the tune as before.")
                             : QStringLiteral(
                                   "The amplifier will be put back as soon as the "
                                   "link is up again.");
    if (pass == Pass::Measure) {
        m_measure->SetSource(SourceText());
        if (done) {
            // Only a complete pass advances the position; a cancelled or failed one leaves it to
            // measure again.
            ++m_nextPosition;
            m_measure->SetStatus(back);
            if (AllMeasured()) {
                m_measure->SetPrompt(
                    QStringLiteral("Every position is measured: Next shows the result."));
            } else {
                m_measure->SetPrompt(QStringLiteral("Move the microphone to position %1 (around "
                                                    "the listener's head), then press Measure "
                                                    "position %1.")
                                         .arg(m_nextPosition + 1));
            }
        } else {
            m_measure->SetStatus(outcome.message + QStringLiteral(" ") + back);
        }
    } else if (pass == Pass::Verify) {
        m_result->HideProgress();
        if (done) {
            // Uses the same smoothing as the analysis the tune came from.
            m_verified = VerifyTune(m_tune, m_verifyInputs, m_request.SmoothingFraction);
            m_result->ShowVerify(m_verified);
            m_result->SetStatus(QStringLiteral("Verified at position 1. ") + back);
        } else {
            m_result->SetStatus(outcome.message + QStringLiteral(" ") + back);
        }
    } else if (pass == Pass::LevelCheck && !done && !m_levelCheckSaid) {
        m_setup->ShowLevelCheck(outcome.message + QStringLiteral(" ") + back, false);
    }
    UpdateButtons();
    // Set by reject while a pass ran; the dialog closes now that the runner is done.
    if (m_closeWhenDone) QDialog::reject();
}

std::vector<QString> AutoTuneDlg::Names(const AutoTuneResult& result) const {
    std::vector<QString> names;
    for (const ChannelTune& ch : result.Channels) {
        // Names come from the tune the measurements were taken with when that is kept, otherwise
        // from the current model.
        names.push_back(ChannelMarkName(MeasuredWithOr(m_stored, m_ctx.model()), ch.Channel));
    }
    return names;
}

void AutoTuneDlg::Analyse() {
    AutoTuneRequest request;
    request.Target.Kind = m_choices.target;
    const TuneFolderAnalysis analysis =
        AnalyseTuneFolder(m_stored, m_choices.channels, request, m_ctx.model());
    m_request = analysis.Request;
    m_tune = analysis.Result;
    // A problem empties the result, so Apply stays disabled and the problem shows as the status.
    if (!analysis.Problem.empty()) {
        m_tune = {};
        m_tune.Error = analysis.Problem;
    }
    const SetupRecord& setup = analysis.MeasuredWith;
    std::vector<std::pair<int, int>> pairs =
        SidePairs(MeasuredWithOr(m_stored, m_ctx.model()), m_choices.channels);
    std::vector<std::pair<Curve, Curve>> sums;
    // Each side pair gets two predicted sums, one per value of the last flag, shown together on
    // the result page.
    for (const auto& [a, b] : pairs) {
        sums.emplace_back(PredictPairSum(m_request, setup, m_tune, a, b, false),
                          PredictPairSum(m_request, setup, m_tune, a, b, true));
    }
    // A fresh analysis is neither applied nor verified yet.
    m_applied = false;
    m_verified.clear();
    m_result->SetMeasurements(m_request, setup);
    m_result->Show(m_tune, Names(m_tune), pairs, sums);
    m_result->SetStatus(m_tune.Ok ? QStringLiteral("Apply sets all of it as one edit (Ctrl+Z "
                                                   "takes it back).")
                                  : QString::fromStdString(m_tune.Error));
}

void AutoTuneDlg::Apply() {
    if (m_runner->Running() || !m_tune.Ok || m_applied || !m_ctx.apply) return;
    // On failure m_applied stays false, so Apply can be tried again.
    if (!m_ctx.apply(m_tune)) {
        m_result->SetStatus(QStringLiteral("The tune could not be applied."));
        return;
    }
    m_applied = true;
    m_result->SetStatus(
        QStringLiteral("Applied as one edit: Ctrl+Z in the window takes it back. "
                       "Verify measures position 1 again."));
    UpdateButtons();
}

void AutoTuneDlg::reject() {
    // Cancel first: the dialog closes once the amplifier plays the tune again.
    if (m_runner->Running()) {
        // OnFinished sees this flag and closes the dialog once the runner reports back.
        m_closeWhenDone = true;
        m_runner->Cancel();
        return;
    }
    QDialog::reject();
}

void AutoTuneDlg::closeEvent(QCloseEvent* event) {
    if (m_runner->Running()) {
        // The window's close button goes through reject, so a running pass is cancelled before the
        // dialog closes.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace vantrel
