#pragma once

// The guided "Auto tune..." dialog: set up, measure every channel at every microphone position
// with the amplifier in the loop, look at the result, apply it as one undoable edit and verify it
// by measuring the first position again.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/autoeq/AutoTune.h"
#include "core/autoeq/TuneVerify.h"
#include "core/model/ParameterModel.h"
#include "core/tune/TuneFolder.h"
#include "ui/app/AutoTuneSetupPage.h"
#include "ui/app/TuneMeasureRunner.h"

class QPushButton;
class QStackedWidget;

namespace vantrel {

class AutoTuneMeasurePage;
class AutoTuneResultPage;
class Dialogs;
class EditSink;

struct AutoTuneDlgContext {
    // The tune as it is now (read again after Apply).
    std::function<const ParameterModel&()> model;
    int imageChannels = 4;
    EditSink* sink = nullptr;
    const Dialogs* dialogs = nullptr;
    std::vector<AudioDevice> devices;
    // The backend for the choices made (the device names); called when a pass starts.
    std::function<std::unique_ptr<AudioIo>(const AutoTuneChoices&)> audio;
    // Where the measurements are kept (and read from when there are some); nothing: not kept.
    std::optional<std::filesystem::path> folder;
    // Whose measurements they are and where they are kept, for the user.
    QString keptWith;
    // Sets the result on the tune as one undoable edit; false when it could not.
    std::function<bool(const AutoTuneResult&)> apply;
    // The choices made when the dialog was last open, shown again; told the choices when it
    // closes.
    std::optional<AutoTuneChoices> choices;
    std::function<void(const AutoTuneChoices&)> remember;
    // The window's runner, which outlives the dialog so that words owed to an amplifier whose
    // link went down still go back after the dialog has closed; null: the dialog has its own.
    TuneMeasureRunner* runner = nullptr;
};

class AutoTuneDlg : public QDialog {
public:
    enum Page { kSetupPage = 0, kMeasurePage = 1, kResultPage = 2 };

    explicit AutoTuneDlg(AutoTuneDlgContext context, QWidget* parent = nullptr);
    ~AutoTuneDlg() override;

    AutoTuneSetupPage* SetupPage() const { return m_setup; }
    AutoTuneMeasurePage* MeasurePage() const { return m_measure; }
    AutoTuneResultPage* ResultPage() const { return m_result; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* CloseButton() const { return m_close; }
    // Where the measurements are kept; nothing: not kept.
    const std::optional<std::filesystem::path>& Folder() const { return m_ctx.folder; }
    // The measurements the dialog uses, as it reads them.
    const TuneFolder& Stored() const { return m_stored; }
    int CurrentPage() const;
    TuneMeasureRunner& Runner() { return *m_runner; }
    const AutoTuneResult& Result() const { return m_tune; }
    const std::vector<VerifiedChannel>& Verified() const { return m_verified; }
    bool Applied() const { return m_applied; }
    // The next position to measure (0-based); the count of positions when all are measured.
    int NextPosition() const { return m_nextPosition; }

    void GoNext();
    void GoBack();
    // Measures the next position (or, on the result page, verifies).
    void MeasureNext();
    void Verify();
    void Apply();
    void LevelCheck();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Pass { None, LevelCheck, Measure, Verify };

    void ShowPage(int page);
    bool ConfirmTweeters();
    bool StartPass(Pass pass, const std::vector<int>& channels, int position);
    void OnMeasured(int channel, int position, const MeasureResult& result);
    void OnFinished(const TuneMeasureOutcome& outcome);
    void ShowStored();
    // Reads the measurements kept in `folder`, unless they are of another tune.
    void LoadStored(const std::filesystem::path& folder);
    QString SourceText() const;
    bool AllMeasured() const;
    void Analyse();
    void UpdateButtons();
    std::vector<QString> Names(const AutoTuneResult& result) const;

    AutoTuneDlgContext m_ctx;
    AutoTuneChoices m_choices;
    std::unique_ptr<TuneMeasureRunner> m_ownRunner;
    TuneMeasureRunner* m_runner = nullptr;
    Pass m_pass = Pass::None;
    // The measurements of this car, as kept in the folder (or only here, without one).
    TuneFolder m_stored;
    // Why the measurements kept were not offered, for the user; empty when they were.
    QString m_earlier;
    std::vector<TuneChannelInput> m_verifyInputs;
    int m_nextPosition = 0;
    AutoTuneRequest m_request;
    AutoTuneResult m_tune;
    std::vector<VerifiedChannel> m_verified;
    bool m_applied = false;
    bool m_closeWhenDone = false;
    bool m_levelCheckSaid = false;  // the level check's figures or wiring are shown

    QStackedWidget* m_pages = nullptr;
    AutoTuneSetupPage* m_setup = nullptr;
    AutoTuneMeasurePage* m_measure = nullptr;
    AutoTuneResultPage* m_result = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace vantrel
