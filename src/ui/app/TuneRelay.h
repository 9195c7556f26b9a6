#pragma once

#include "core/model/TuneOwner.h"

namespace vantrel {

class DisplayRefresh;
class EditSink;

// The tune owner's changes on their way out: the worker gets what changed in the amplifier's
// words, and the display shows the tune. Both outlive this.
class TuneRelay : public TuneFollower {
public:
    TuneRelay(EditSink& sink, DisplayRefresh& display) : m_sink(sink), m_display(display) {}

    void TuneChanged(const ParameterModel& before, const ParameterModel& after,
                     const TuneSend& send) override;

private:
    EditSink& m_sink;
    DisplayRefresh& m_display;
};

}  // namespace vantrel
