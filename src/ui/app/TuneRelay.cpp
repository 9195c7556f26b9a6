/*
 * Forwards each tune change to the amplifier according to its send kind. A difference sends only
 * the changed words, a whole setup rebuilds the image, and a stored send reverts to the stored
 * words. Afterwards the display of the current setup is refreshed.
 */
#include "ui/app/TuneRelay.h"

#include "ui/app/DisplayRefresh.h"
#include "ui/app/EditorContext.h"

namespace vantrel {

void TuneRelay::TuneChanged(const ParameterModel& before, const ParameterModel& after,
                            const TuneSend& send) {
    switch (send.kind) {
        case TuneSend::Kind::Difference:
            m_sink.Send([&](DeviceImage& image) {
                return UpdateTuneChange(image, before, after, send.levels);
            });
            break;
        case TuneSend::Kind::WholeSetup:
            m_sink.Send(
                [&](DeviceImage& image) { return RebuildTuneImage(image, after, send.levels); });
            break;
        case TuneSend::Kind::Stored:
            // The amplifier played the edits; it gets the stored words back.
            m_sink.RevertImage();
            break;
        case TuneSend::Kind::Nothing:
            break;
    }
    // The noise killer is sent only when something went out and the ANS value changed.
    if (send.kind != TuneSend::Kind::Nothing && before.ANS != after.ANS) {
        m_sink.SetNoiseKiller(after.ANS);
    }
    // Runs for every kind, Nothing included.
    m_display.RefreshSetupDisplay(after.CurrentSetupIndex);
}

}  // namespace vantrel
