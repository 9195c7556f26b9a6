/*
 * Update decodes each image output's channel from the setup words. Process copies the input into
 * every output, runs it through that channel's sections in series and scales it by the gain. The
 * per-section state in m_state carries across blocks and across updates.
 */
#include "sim/AmpDsp.h"

namespace vantrel::sim {

void AmpDsp::Update(ConstSetupImage image) {
    for (int c = 0; c < kImageChannelCount; ++c) {
        m_channels[static_cast<std::size_t>(c)] = DecodeExactChannel(image, c);
    }
}

void AmpDsp::Process(std::span<const double> in,
                     std::array<std::vector<double>, kImageChannelCount>& out) {
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        const ExactChannel& channel = m_channels[c];
        std::vector<double>& y = out[c];
        y.assign(in.begin(), in.end());
        for (int s = 0; s < channel.SectionCount; ++s) {
            const Biquad& f = channel.Sections[static_cast<std::size_t>(s)];
            State& st = m_state[c][static_cast<std::size_t>(s)];
            for (double& v : y) {
                const double x = v;
                // Direct form I: each section keeps its own last two inputs and outputs, so a
                // block continues exactly where the previous one stopped.
                v = f.b0 * x + f.b1 * st.x1 + f.b2 * st.x2 - f.a1 * st.y1 - f.a2 * st.y2;
                st.x2 = st.x1;
                st.x1 = x;
                st.y2 = st.y1;
                st.y1 = v;
            }
        }
        // A muted or blocked output still runs its filters, so that unmuting starts cleanly.
        const double gain = channel.Silent() ? 0.0 : channel.Gain;
        for (double& v : y) v *= gain;
    }
}

}  // namespace vantrel::sim
