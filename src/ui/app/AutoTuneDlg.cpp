#include "ui/app/AutoTuneDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/measure/RewText.h"
#include "core/model/TweeterGuard.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/app/AutoTuneResultPage.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {

namespace {

// The level check's sweep: the shortest, so that nothing long plays before the levels are known.
constexpr std::size_t kLevelCheckLength = kMinSweepLength;
// Below these the level check advises against measuring as set.
constexpr double kGoodHeadroomDb = 1.0;
constexpr double kGoodSnrDb = 40.0;

}  // namespace

AutoTuneDlg::AutoTuneDlg(AutoTuneDlgContext context, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(context)) {
    setWindowTitle(QStringLiteral("Auto tune"));
    const ParameterModel& model = m_ctx.model();
    m_measuredWith = model;
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_setup = new AutoTuneSetupPage(model, m_ctx.imageChannels, m_ctx.devices, m_pages);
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
    connect(m_measure->CancelButton(), &QPushButton::clicked, this, [this] { m_runner->Cancel(); });
    connect(m_result->ApplyButton(), &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_result->VerifyButton(), &QPushButton::clicked, this, [this] { Verify(); });

    m_runner = m_ctx.runner;
    if (!m_runner) {
        m_ownRunner = std::make_unique<TuneMeasureRunner>(*m_ctx.sink, nullptr);
        m_runner = m_ownRunner.get();
    }
    m_runner->SetAudio([this] { return m_ctx.audio ? m_ctx.audio(m_choices) : nullptr; });
    m_runner->progress = [this](int done, int total, const QString& what) {
        const int perPass = std::max(total, 1);
        const bool measuring = m_pass == Pass::Measure;
        const int base = measuring ? m_nextPosition * perPass : 0;
        m_measure->SetProgress(base + done, measuring ? perPass * m_choices.positions : perPass);
        m_measure->SetStatus(what);
        if (m_pass == Pass::Verify) m_result->SetStatus(what);
    };
    m_runner->measured = [this](int channel, int position, const MeasureResult& result) {
        OnMeasured(channel, position, result);
    };
    m_runner->meter = [this](const std::vector<float>& peaks) {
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

    if (m_ctx.folder) m_stored = LoadTuneFolder(*m_ctx.folder);
    if (m_stored.MeasuredWith) m_measuredWith = *m_stored.MeasuredWith;
    ShowPage(kSetupPage);
}

AutoTuneDlg::~AutoTuneDlg() {
    // A runner that outlives the dialog hears nothing of it any more; a pass still under way
    // stops and puts the amplifier back on its own.
    m_runner->Cancel();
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
    if (page == kMeasurePage) ShowStored();
    UpdateButtons();
}

void AutoTuneDlg::UpdateButtons() {
    const bool busy = m_runner->Running();
    const int page = CurrentPage();
    m_back->setEnabled(!busy && page > kSetupPage);
    m_next->setEnabled(!busy && page < kResultPage && (page == kSetupPage || AllMeasured()));
    m_setup->LevelCheckButton()->setEnabled(!busy);
    m_measure->MeasureButton()->setEnabled(!busy);
    m_measure->CancelButton()->setEnabled(busy);
    m_measure->MeasureButton()->setText(
        AllMeasured() ? QStringLiteral("Measure again")
                      : QStringLiteral("Measure position %1").arg(m_nextPosition + 1));
    m_result->ApplyButton()->setEnabled(!busy && m_tune.Ok && !m_applied);
    m_result->VerifyButton()->setEnabled(!busy && m_applied);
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
        m_choices = m_setup->Choices();
        ShowPage(kMeasurePage);
    } else if (CurrentPage() == kMeasurePage && AllMeasured()) {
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
        if (!m_ctx.dialogs->AskYesNo(text, windowTitle())) return false;
    }
    return true;
}

bool AutoTuneDlg::AllMeasured() const {
    return !m_choices.channels.empty() && m_nextPosition >= m_choices.positions;
}

// The stored positions of the chosen channels count as measured, in order, while every channel
// has them; their curves show.
void AutoTuneDlg::ShowStored() {
    m_measure->ClearCurves();
    m_nextPosition = 0;
    while (m_nextPosition < m_choices.positions &&
           std::all_of(m_choices.channels.begin(), m_choices.channels.end(), [&](int c) {
               return m_stored.Positions.count({c, m_nextPosition}) > 0;
           })) {
        ++m_nextPosition;
    }
    for (const auto& [key, stored] : m_stored.Positions) {
        if (key.second < m_nextPosition &&
            std::count(m_choices.channels.begin(), m_choices.channels.end(), key.first) > 0) {
            m_measure->AddCurve(key.first, key.second, stored.Position.Response);
        }
    }
    const int perPass = int(m_choices.channels.size());
    m_measure->SetProgress(m_nextPosition * perPass, perPass * m_choices.positions);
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
    if (!m_stored.Problems.empty()) {
        m_measure->SetStatus(QString::fromStdString("Not read: " + m_stored.Problems.front()));
    }
}

void AutoTuneDlg::MeasureNext() {
    if (m_runner->Running()) return;
    if (AllMeasured() || m_nextPosition == 0) {
        // A new series: the earlier measurements of these channels go.
        for (const int c : m_choices.channels) {
            for (int p = 0; p < kMaxTunePositions; ++p) m_stored.Positions.erase({c, p});
        }
        m_nextPosition = 0;
        m_measure->ClearCurves();
        m_measuredWith = m_ctx.model();
        if (m_ctx.folder && !SaveMeasuredWith(*m_ctx.folder, m_measuredWith)) {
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
    StartPass(Pass::LevelCheck, {m_choices.channels.front()}, 0);
}

void AutoTuneDlg::Verify() {
    if (m_runner->Running() || !m_applied) return;
    std::vector<int> channels;
    for (const ChannelTune& ch : m_tune.Channels) {
        if (ch.Ok) channels.push_back(ch.Channel);
    }
    m_verifyInputs.clear();
    m_result->SetStatus(QStringLiteral("Put the microphone back at position 1: verifying..."));
    StartPass(Pass::Verify, channels, 0);
}

bool AutoTuneDlg::StartPass(Pass pass, const std::vector<int>& channels, int position) {
    const ParameterModel& model = m_ctx.model();
    TuneMeasureJob job;
    job.channels = channels;
    job.position = position;
    job.setup = model.CurrentSetupIndex;
    job.imageChannels = m_ctx.imageChannels;
    // Verifying hears the channel as it now plays, its new EQ included.
    job.bypassEq = pass != Pass::Verify && m_choices.bypassEq;
    job.settings = m_choices.settings;
    if (pass == Pass::LevelCheck) job.settings.Sweep.Length = kLevelCheckLength;
    job.map = m_choices.map;
    m_pass = pass;
    if (!m_runner->Start(job)) {
        m_pass = Pass::None;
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
        if (!result.Ok) return;  // the outcome says why
        const double headroom = -result.PeakDbfs;
        const bool good = !result.Clipped && headroom >= kGoodHeadroomDb &&
                          result.SnrDb.value_or(0.0) >= kGoodSnrDb;
        m_setup->ShowLevelCheck(
            QStringLiteral("Headroom %1 dB (peak %2 dBFS), SNR %3%4")
                .arg(headroom, 0, 'f', 1)
                .arg(result.PeakDbfs, 0, 'f', 1)
                .arg(result.SnrDb ? QStringLiteral("%1 dB").arg(*result.SnrDb, 0, 'f', 0)
                                  : QStringLiteral("-"))
                .arg(good ? QString() : QStringLiteral(": change the level before measuring")),
            good);
        return;
    }
    if (!result.Ok) return;
    const bool bypassed = m_pass != Pass::Verify && m_choices.bypassEq;
    std::string error;
    std::optional<StoredPosition> stored;
    if (m_pass == Pass::Measure && m_ctx.folder) {
        stored = SaveTuneMeasurement(*m_ctx.folder, channel, position, result, m_choices.settings,
                                     bypassed, &error);
    } else {
        stored = ReadTunePosition(
            FormatRewResponse(result, m_choices.settings, bypassed ? kEqBypassedNote : ""), &error);
    }
    if (!stored) {
        m_measure->SetStatus(QString::fromStdString(error));
        return;
    }
    if (m_pass == Pass::Verify) {
        TuneChannelInput input;
        input.Channel = channel;
        input.Positions.push_back(stored->Position);
        m_verifyInputs.push_back(std::move(input));
        return;
    }
    m_measure->AddCurve(channel, position, stored->Position.Response);
    m_stored.Positions[{channel, position}] = std::move(*stored);
}

void AutoTuneDlg::OnFinished(const TuneMeasureOutcome& outcome) {
    const Pass pass = m_pass;
    m_pass = Pass::None;
    const bool done = outcome.end == TuneMeasureOutcome::End::Done;
    const QString back = outcome.restored
                             ? QStringLiteral("The amplifier plays the tune as before.")
                             : QStringLiteral(
                                   "The amplifier will be put back as soon as the "
                                   "link is up again.");
    if (pass == Pass::Measure) {
        if (done) {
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
        if (done) {
            m_verified = VerifyTune(m_tune, m_verifyInputs, m_request.SmoothingFraction);
            m_result->ShowVerify(m_verified);
            m_result->SetStatus(QStringLiteral("Verified at position 1. ") + back);
        } else {
            m_result->SetStatus(outcome.message + QStringLiteral(" ") + back);
        }
    } else if (pass == Pass::LevelCheck && !done) {
        m_setup->ShowLevelCheck(outcome.message + QStringLiteral(" ") + back, false);
    }
    UpdateButtons();
    if (m_closeWhenDone) QDialog::reject();
}

std::vector<QString> AutoTuneDlg::Names(const AutoTuneResult& result) const {
    std::vector<QString> names;
    for (const ChannelTune& ch : result.Channels) {
        names.push_back(ChannelMarkName(m_measuredWith, ch.Channel));
    }
    return names;
}

void AutoTuneDlg::Analyse() {
    m_request = {};
    m_request.Channels = TuneInputs(m_stored, m_choices.channels);
    m_request.Target.Kind = m_choices.target;
    const SetupRecord& setup = m_measuredWith.CurrentSetup();
    m_tune = AnalyseAutoTune(m_request, setup);
    std::vector<std::pair<int, int>> pairs = SidePairs(m_measuredWith, m_choices.channels);
    std::vector<std::pair<Curve, Curve>> sums;
    for (const auto& [a, b] : pairs) {
        sums.emplace_back(PredictPairSum(m_request, setup, m_tune, a, b, false),
                          PredictPairSum(m_request, setup, m_tune, a, b, true));
    }
    m_applied = false;
    m_verified.clear();
    m_result->Show(m_tune, Names(m_tune), pairs, sums);
    m_result->SetStatus(m_tune.Ok ? QStringLiteral("Apply sets all of it as one edit (Ctrl+Z "
                                                   "takes it back).")
                                  : QString::fromStdString(m_tune.Error));
}

void AutoTuneDlg::Apply() {
    if (m_runner->Running() || !m_tune.Ok || m_applied || !m_ctx.apply) return;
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
        m_closeWhenDone = true;
        m_runner->Cancel();
        return;
    }
    QDialog::reject();
}

void AutoTuneDlg::closeEvent(QCloseEvent* event) {
    if (m_runner->Running()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace vantrel
