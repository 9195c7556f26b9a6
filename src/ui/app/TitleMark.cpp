#include "ui/app/TitleMark.h"

#include <QAbstractEventDispatcher>
#include <QWidget>

#include "core/model/ParameterModel.h"

namespace vantrel {

TitleMark::TitleMark(QWidget& window, std::string title, const ParameterModel& model,
                     std::function<bool()> unsaved)
    : m_window(window), m_title(std::move(title)), m_model(model), m_unsaved(std::move(unsaved)) {
    m_idleUpdate =
        QObject::connect(QAbstractEventDispatcher::instance(window.thread()),
                         &QAbstractEventDispatcher::aboutToBlock, &window, [this] { Update(); });
}

TitleMark::~TitleMark() { Stop(); }

void TitleMark::Show(const std::string& suffix) {
    // "[*]" is where Qt puts the mark.
    QString text = QStringLiteral("[*]") + QString::fromStdString(m_title);
    if (!m_title.empty() && !suffix.empty()) text += QStringLiteral(" - ");
    m_window.setWindowTitle(text + QString::fromStdString(suffix));
}

void TitleMark::SetPresetInUse(std::optional<std::filesystem::path> path, bool holdsTune) {
    m_presetInUse = std::move(path);
    m_presetTune.reset();
    if (!m_presetInUse || !holdsTune) return;
    SavedTune tune;
    tune.setups = m_model.Setups;
    tune.ans = m_model.ANS;
    tune.marks = m_model.MarkIndex;
    m_presetTune = tune;
}

bool TitleMark::InPreset() const {
    return m_presetTune && m_presetTune->ans == m_model.ANS &&
           m_presetTune->marks == m_model.MarkIndex &&
           SameAmplifierTune(m_presetTune->setups, m_model.Setups, EffectiveChannelCount(m_model));
}

void TitleMark::Update() {
    const bool modified = m_unsaved() && !InPreset();
    if (modified != m_window.isWindowModified()) m_window.setWindowModified(modified);
}

void TitleMark::Stop() { QObject::disconnect(m_idleUpdate); }

}  // namespace vantrel
