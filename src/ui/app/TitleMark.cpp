/*
 * Keeps the window title and Qt's modified mark in line with the tune. Show writes the title text
 * after Qt's placeholder. SetPresetInUse tells the tune owner whether the named preset holds the
 * tune. Update runs each time the window thread's event loop is about to wait, and sets the mark
 * only when the tune is unsaved and also in no preset.
 */
#include "ui/app/TitleMark.h"

#include <QAbstractEventDispatcher>
#include <QWidget>

namespace vantrel {

TitleMark::TitleMark(QWidget& window, std::string title, TuneOwner& tune,
                     std::function<bool()> unsaved)
    : m_window(window), m_title(std::move(title)), m_tune(tune), m_unsaved(std::move(unsaved)) {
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
    m_tune.MarkInPreset(m_presetInUse.has_value() && holdsTune);
}

void TitleMark::Update() {
    const bool modified = m_unsaved() && !m_tune.InPreset();
    // Compared first so that an idle pass with nothing changed leaves the window as it is.
    if (modified != m_window.isWindowModified()) m_window.setWindowModified(modified);
}

void TitleMark::Stop() { QObject::disconnect(m_idleUpdate); }

}  // namespace vantrel
