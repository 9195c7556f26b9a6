#pragma once

#include <QString>
#include <functional>

#include "ui/app/WorkerSession.h"

namespace vantrel {

struct SkinControls;

// Shows the link to the amplifier in the window: while it is not connected the WiFi button's bars
// and the status values are grey (the values as dashes, never the last numbers read) and the model
// name is grey; a change of state is said in the prompt.
class LinkIndicator {
public:
    static constexpr const char* kNoNetworkText = "No adaptor network, please select device.";

    // `prompt` shows a line in the prompt. Both outlive the indicator.
    LinkIndicator(SkinControls& controls, std::function<void(const QString&)> prompt);

    void Show(const LinkView& link);
    // The status values and the bars are those of a connected amplifier.
    bool IsLive() const { return m_live; }

    // The prompt line for `link` when it has just begun; empty when the worker's own texts say
    // enough. `afterLoss`: the link had stopped answering since it was last connected.
    static QString PromptFor(const LinkView& link, bool afterLoss);

private:
    void SetLive(bool live);

    SkinControls& m_controls;
    std::function<void(const QString&)> m_prompt;
    bool m_live = true;  // what the skin shows before the first report
    bool m_shown = false;
    LinkView m_last;
    bool m_lost = false;
};

}  // namespace vantrel
