/*
 * Builds the YAML text by plain string appending. It writes a fixed devices section, then each
 * channel's filters in a fixed order: high-pass, low-pass, custom points, bands, delay, gain. The
 * filter lambda both writes each definition under "filters:" and records its name in names[c]. The
 * pipeline is built afterwards from those lists, so its steps list the names in the same order the
 * definitions were written.
 */
#include "core/model/CamillaDspExport.h"

#include <algorithm>
#include <vector>

#include "core/model/FilterFile.h"
#include "core/model/FilterText.h"

namespace vantrel {

std::string ExportCamillaDsp(const SetupRecord& setup, int channelCount, std::string_view title) {
    using namespace eqfile;
    // Out-of-range counts are clamped; 0 or a negative count still exports one channel.
    const int channels = std::clamp(channelCount, 1, kChannelCount);
    std::string out;
    if (!title.empty()) out += "# " + OneLine(title) + "\n";
    out +=
        "# Capture and playback are placeholders: replace them with the real devices.\n"
        "devices:\n"
        "  samplerate: 48000\n"
        "  chunksize: 1024\n"
        "  capture:\n"
        "    type: Stdin\n"
        "    channels: " +
        std::to_string(channels) +
        "\n"
        "    format: S32_LE\n"
        "  playback:\n"
        "    type: Stdout\n"
        "    channels: " +
        std::to_string(channels) +
        "\n"
        "    format: S32_LE\n"
        "\n"
        "filters:\n";
    std::vector<std::vector<std::string>> names(At(channels));
    for (int c = 0; c < channels; ++c) {
        const ChannelRecord& ch = setup.Channels[At(c)];
        const std::string prefix = "ch" + std::to_string(c + 1) + "_";
        auto filter = [&](const std::string& name, const std::string& type,
                          const std::string& parameters) {
            names[At(c)].push_back(name);
            out += "  " + name + ":\n    type: " + type + "\n    parameters:\n" + parameters;
        };
        auto crossover = [&](const char* name, const char* type, std::uint8_t on, float freq,
                             std::uint8_t slope) {
            if (on == 0) return;
            // The Butterworth order comes from SlopeOrder, clamped to 1..kMaxButterworthOrder.
            filter(prefix + name, "BiquadCombo",
                   std::string("      type: ") + type + "\n      freq: " + Real(freq) +
                       "\n      order: " + std::to_string(std::clamp(SlopeOrder(slope), 1, kMaxButterworthOrder)) + "\n");
        };
        auto peaking = [&](const std::string& name, float freq, float gain, float q) {
            filter(name, "Biquad",
                   "      type: Peaking\n      freq: " + Real(freq) +
                       "\n      gain: " + Real(gain) + "\n      q: " + Real(q) + "\n");
        };
        crossover("hp", "ButterworthHighpass", ch.HighPassOn, ch.HighPassFreq, ch.HighPassSlope);
        crossover("lp", "ButterworthLowpass", ch.LowPassOn, ch.LowPassFreq, ch.LowPassSlope);
        for (int j = 0; j < kCustomPointCount; ++j) {
            const EqPoint& p = ch.CustomEQ[At(j)];
            // Only points that are not bypassed and have a non-zero gain are written.
            if (p.Bypass == 0 && p.Gain != 0.0f) {
                peaking(prefix + "peq" + std::to_string(j + 1), p.Freq, p.Gain, p.Q);
            }
        }
        // EQBypass ends the whole band loop before its first band; among the rest, zero-gain bands
        // are skipped.
        for (int b = 0; ch.EQBypass == 0 && b < kEqBandCount; ++b) {
            const EqPoint& band = ch.EQBand[At(b)];
            if (band.Gain == 0.0f) continue;
            // Band numbers are two digits: b 0 gives "01", b 8 gives "09", b 9 gives "10".
            const std::string number = (b < 9 ? "0" : "") + std::to_string(b + 1);
            peaking(prefix + "band" + number, static_cast<float>(EqBandFrequencies[At(b)]),
                    band.Gain, band.Q);
        }
        if (ch.DelayOn != 0 && ch.DelayTime > 0.0f) {
            filter(prefix + "delay", "Delay",
                   "      delay: " + Real(ch.DelayTime) + "\n      unit: ms\n");
        }
        // Trim counts only while DelayOn is set, and then as an attenuation: Trim 3 gives gain -3
        // dB. Mute alone writes a 0 dB Gain with mute true.
        const bool trimmed = ch.DelayOn != 0 && ch.Trim > 0.0f;
        if (trimmed || ch.Mute != 0) {
            const float gain = trimmed ? 0.0f - ch.Trim : 0.0f;
            filter(prefix + "gain", "Gain",
                   "      gain: " + Real(gain) +
                       "\n      scale: dB\n      inverted: false\n"
                       "      mute: " +
                       (ch.Mute != 0 ? "true" : "false") + "\n");
        }
    }
    // Whether any filter exists is known only after all channels have run. When none does, out
    // still ends with the "filters:\n" header written above, and that header is what gets erased.
    bool any = false;
    for (const auto& list : names) any = any || !list.empty();
    if (!any) {
        // A configuration with no filter at all still needs the section to be a mapping.
        out.erase(out.size() - std::string("filters:\n").size());
        out += "filters: {}\n\npipeline: []\n";
        return out;
    }
    out += "\npipeline:\n";
    // Pipeline channel indices count from 0, while names count from 1: c 0 gives "channels: [0]"
    // with names "ch1_…".
    for (int c = 0; c < channels; ++c) {
        if (names[At(c)].empty()) continue;
        out += "  - type: Filter\n    channels: [" + std::to_string(c) + "]\n    names:\n";
        for (const std::string& name : names[At(c)]) out += "      - " + name + "\n";
    }
    return out;
}

}  // namespace vantrel
