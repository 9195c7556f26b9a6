/*
 * Connects the fitter to the amplifier's channel records: the EQ capabilities are assembled from
 * the model's constants and quantizers. A channel's EQ response is evaluated by decoding a copy
 * with everything but the EQ switched off. Fitted settings are written back into a record, and the
 * passband the fit may use is derived from the channel's crossovers.
 */
#include "core/autoeq/AmpEq.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/model/Scales.h"
#include "core/response/ExactResponse.h"

namespace vantrel {

EqCapabilities AmplifierEqCapabilities() {
    EqCapabilities caps;
    caps.PointCount = kCustomPointCount;
    caps.PointMinHz = kMinFreq;
    caps.PointMaxHz = kMaxFreq;
    caps.PointFreqStepDecades = kEqFreqStepDecades;
    caps.PointMinGainDb = kPointGainMinDb;
    caps.QuantizePointHz = &QuantizeEqFreq;
    caps.BandHz.assign(EqBandFrequencies.begin(), EqBandFrequencies.end());
    caps.BandQ = kGraphicBandQ;
    caps.BandMinGainDb = kBandGainMinDb;
    caps.MaxGainDb = kEqGainMaxDb;
    caps.GainStepDb = kEqGainStepDb;
    caps.QuantizeGain = &QuantizeEqGain;
    caps.MinQ = kEqQMin;
    caps.MaxQ = kEqQMax;
    caps.QStep = kEqQStep;
    caps.QuantizeQ = &QuantizeQ;
    return caps;
}

// Only Channels[0] is filled and returned; every other channel of the scratch setup stays as
// SetupRecord is default-built.
ExactChannel ChannelEqExactChannel(const ChannelRecord& channel) {
    // The channel alone in the first place of a scratch setup; channels 5 and 6 have no place in
    // the amplifier's image of their own.
    auto setup = std::make_unique<SetupRecord>();
    ChannelRecord& ch = setup->Channels[0];
    ch = channel;
    ch.Mute = 0;
    ch.HighPassOn = 0;
    ch.LowPassOn = 0;
    ch.DelayOn = 0;
    ch.DelayTime = 0.0f;
    ch.Trim = 0.0f;
    setup->MasterMute = 0;
    return DecodeExactSetup(*setup, 2).Channels[0];
}

std::vector<double> ChannelEqExactDb(const ChannelRecord& channel, const std::vector<double>& hz) {
    const ExactChannel exact = ChannelEqExactChannel(channel);
    // The exact response works in float, so frequencies and levels pass through single precision.
    std::vector<float> freqs(hz.begin(), hz.end());
    std::vector<float> db(hz.size(), 0.0f);
    ExactResponseRow(exact, freqs.data(), freqs.size(), db.data());
    return {db.begin(), db.end()};
}

void ApplyEqSettings(ChannelRecord& channel, const EqSettings& eq) {
    // Points and bands beyond the shorter of the two lists are left untouched.
    const std::size_t points = std::min(eq.Points.size(), channel.CustomEQ.size());
    for (std::size_t j = 0; j < points; ++j) {
        EqPoint& p = channel.CustomEQ[j];
        p.Bypass = 0;
        // A point the fit does not use keeps its place and width, silent.
        if (eq.Points[j].GainDb == 0.0) {
            p.Gain = 0.0f;
            continue;
        }
        p.Freq = static_cast<float>(eq.Points[j].Hz);
        p.Gain = static_cast<float>(eq.Points[j].GainDb);
        p.Q = static_cast<float>(eq.Points[j].Q);
    }
    const std::size_t bands = std::min(eq.BandGainsDb.size(), channel.EQBand.size());
    for (std::size_t b = 0; b < bands; ++b) {
        channel.EQBand[b].Gain = static_cast<float>(eq.BandGainsDb[b]);
    }
    channel.EQBypass = 0;
}

Passband ChannelPassband(const ChannelRecord& channel) {
    // The margin is 2^0.5 ≈ 1.414: a 80 Hz high-pass gives a low end of about 113 Hz, a 3000 Hz
    // low-pass a high end of about 2121 Hz. A filter that is off or has a non-finite corner leaves
    // its end at Passband's default, and max/min never widen past it.
    const double margin = std::exp2(kPassbandMarginOctaves);
    Passband band;
    if (channel.HighPassOn != 0 && std::isfinite(channel.HighPassFreq)) {
        band.LowHz = std::max(band.LowHz, channel.HighPassFreq * margin);
    }
    if (channel.LowPassOn != 0 && std::isfinite(channel.LowPassFreq)) {
        band.HighHz = std::min(band.HighHz, channel.LowPassFreq / margin);
    }
    return band;
}

}  // namespace vantrel
