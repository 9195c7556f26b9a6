#pragma once

#include <QMetaObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/model/TuneOwner.h"

class QWidget;

namespace vantrel {

// The window's title: the configured text, what the window shows (a preset, the amplifier) and
// the mark ("*") of work that is neither stored in the amplifier nor saved in the preset in use.
class TitleMark {
public:
    // `unsaved` says whether the tune differs from what the amplifier last stored. The mark is
    // brought up to date whenever the window has nothing else to do, whatever changed the tune.
    TitleMark(QWidget& window, std::string title, TuneOwner& tune, std::function<bool()> unsaved);
    ~TitleMark();
    TitleMark(const TitleMark&) = delete;
    TitleMark& operator=(const TitleMark&) = delete;

    // The title followed by `suffix` (a preset path, an amplifier model; may be empty).
    void Show(const std::string& suffix = {});
    // The preset file the title names, which holds the tune as it stands now (the tune owner keeps
    // what it holds); none after the amplifier's setups were taken over. A preset that lacked keys
    // (`holdsTune` false) left the model holding more than the file: the tune is in no file until
    // it is saved.
    void SetPresetInUse(std::optional<std::filesystem::path> path, bool holdsTune = true);
    const std::optional<std::filesystem::path>& PresetInUse() const { return m_presetInUse; }
    void Update();
    // The window is closing: the mark stays as it is.
    void Stop();

private:
    QWidget& m_window;
    std::string m_title;
    TuneOwner& m_tune;
    std::function<bool()> m_unsaved;
    std::optional<std::filesystem::path> m_presetInUse;
    QMetaObject::Connection m_idleUpdate;
};

}  // namespace vantrel
