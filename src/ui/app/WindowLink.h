#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "ui/app/LinkIndicator.h"
#include "ui/app/WorkerSession.h"

namespace vantrel {

class SkinReader;
struct AppSettings;
struct SkinControls;

// The window's end of the link to the amplifier: which adaptor it reaches, and how the link shows
// (the WiFi button's pictures and bars, the status values, the prompt).
class WindowLink {
public:
    // `controls` and `skin` outlive this; `prompt` shows a line in the prompt.
    WindowLink(SkinControls& controls, const SkinReader& skin,
               std::function<void(const QString&)> prompt);

    // Fills the hooks through which the worker session shows the link.
    void Wire(WorkerSessionHooks& hooks);

    // The adaptor given on the command line (a direct link), else the one in the settings.
    static WorkerSession::Adaptor AdaptorFor(const std::optional<std::string>& host,
                                             const std::optional<std::uint32_t>& port,
                                             const AppSettings& settings);

private:
    void ShowSignalPictures(const SignalImageKeys& keys);

    SkinControls& m_controls;
    const SkinReader& m_skin;
    LinkIndicator m_indicator;
};

}  // namespace vantrel
