/*
 * Ties the worker session's link hooks to the window. New signal picture keys reload the WiFi
 * button's two images from the skin, and each link change goes to the indicator, which owns the
 * prompt callback. AdaptorFor uses no instance state; it only merges command-line values with the
 * settings.
 */
#include "ui/app/WindowLink.h"

#include "core/link/WlanList.h"
#include "core/platform/Settings.h"
#include "ui/controls/CGdipButton.h"
#include "ui/skin/SkinReader.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

WindowLink::WindowLink(SkinControls& controls, const SkinReader& skin,
                       std::function<void(const QString&)> prompt)
    : m_controls(controls), m_skin(skin), m_indicator(controls, std::move(prompt)) {}

void WindowLink::Wire(WorkerSessionHooks& hooks) {
    hooks.showSignalPictures = [this](const SignalImageKeys& keys) { ShowSignalPictures(keys); };
    hooks.linkChanged = [this](const LinkView& link) { m_indicator.Show(link); };
}

WorkerSession::Adaptor WindowLink::AdaptorFor(const std::optional<std::string>& host,
                                              const std::optional<std::uint32_t>& port,
                                              const AppSettings& settings) {
    WorkerSession::Adaptor adaptor;
    const bool directInSettings =
        QString::fromStdString(settings.link).compare("Direct", Qt::CaseInsensitive) == 0;
    // A host given on the command line forces a direct link whatever the settings say. A host
    // given without a port still takes the settings' port.
    adaptor.direct = host.has_value() || directInSettings;
    adaptor.address = host.value_or(settings.adaptorAddress);
    adaptor.port = port.value_or(settings.adaptorPort);
    return adaptor;
}

void WindowLink::ShowSignalPictures(const SignalImageKeys& keys) {
    CGdipButton* button = m_controls.WiFiBtn;
    // Skins without a WiFi button show no signal pictures.
    if (!button) return;
    button->LoadStdImage(m_skin.ReadSkinString("WiFiBtn", keys.standard));
    button->LoadAltImage(m_skin.ReadSkinString("WiFiBtn", keys.alternate));
    button->update();
}

}  // namespace vantrel
