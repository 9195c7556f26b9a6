#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "core/measure/DirectSound.h"
#include "core/measure/ImpulseAnalysis.h"
#include "core/measure/MeasureFixtures.h"

namespace vantrel {
namespace {

using test::Biquad;
using test::kPi;

constexpr double kRate = 48000.0;

// The RBJ Audio EQ Cookbook's low- and high-pass.
Biquad Pass(double hz, double q, bool highPass) {
    const double w0 = 2.0 * kPi * hz / kRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    Biquad f;
    f.b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    f.b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

struct Speaker {
    const char* name;
    std::vector<Biquad> filters;
    double delay;  // samples: where its minimum-phase response starts
    double reflectionDelay;
    double reflectionDb;
    double tolerance;  // samples
};

// The speaker's impulse, at `levelDb`, and the noise of a measurement on it `noise` below the
// impulse's top at full level.
std::vector<double> Impulse(const Speaker& speaker, unsigned seed, double levelDb = 0.0,
                            double noise = 1e-5) {
    std::vector<double> h(std::size_t{1} << 15, 0.0);
    h[0] = 1.0;
    for (const Biquad& f : speaker.filters) h = f.Apply(h);
    std::vector<double> out = test::Delay(h, speaker.delay);
    const std::vector<double> echo = test::Delay(h, speaker.delay + speaker.reflectionDelay);
    const double echoGain = std::pow(10.0, speaker.reflectionDb / 20.0);
    double top = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] += echoGain * echo[i];
        top = std::max(top, std::abs(out[i]));
    }
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise * top);
    const double gain = std::pow(10.0, levelDb / 20.0);
    for (double& v : out) v = gain * v + gauss(random);
    return out;
}

std::vector<Speaker> Speakers() {
    return {
        {"tweeter",
         {Pass(1800.0, 0.7071, true), Biquad::Peaking(kRate, 3200.0, 5.0, 3.0)},
         300.37,
         53.0,
         -9.0,
         0.1},
        {"woofer",
         {Pass(70.0, 0.8, true), Pass(4500.0, 0.7, false),
          Biquad::Peaking(kRate, 1200.0, -6.0, 4.0)},
         412.81,
         38.4,
         -6.0,
         0.1},
        // Its roll-off above 2 kHz is under the noise and guessed: the start is good to a sample,
        // and the same from one measurement to the next, which is what alignment needs.
        {"subwoofer",
         {Pass(28.0, 0.7071, true), Pass(180.0, 0.7071, false)},
         523.61,
         168.0,
         -10.0,
         1.0},
    };
}

TEST(DirectSoundTest, FindsWhereTheMinimumPhaseResponseStartsForEveryKindOfSpeaker) {
    const std::vector<Speaker> speakers = Speakers();
    for (const Speaker& speaker : speakers) {
        std::vector<double> starts;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const std::vector<double> impulse = Impulse(speaker, seed);
            const std::optional<double> peak = FindArrival(impulse, 960.0);
            ASSERT_TRUE(peak) << speaker.name;
            DirectSoundSearch search;
            search.LeadSamples = 960.0;
            const std::optional<double> start = FindDirectSound(impulse, *peak, search);
            ASSERT_TRUE(start) << speaker.name;
            EXPECT_NEAR(*start, speaker.delay, speaker.tolerance)
                << speaker.name << " seed " << seed;
            starts.push_back(*start);
        }
        const auto [least, most] = std::minmax_element(starts.begin(), starts.end());
        EXPECT_LT(*most - *least, 0.05) << speaker.name << ": the noise moves the start";
    }
    // Why the peak will not do: the subwoofer's lies a millisecond and more after its start.
    const std::vector<double> sub = Impulse(speakers[2], 1);
    EXPECT_GT(*FindArrival(sub, 960.0) - speakers[2].delay, 20.0);
}

// A channel's EQ is minimum phase: it changes the measured phase exactly as it changes the minimum
// phase of the measured magnitude, so the start stays where it was and a new delay moves it by
// the delay alone, fractions of a sample included. Tuning relies on this to time the channels.
// Told of the EQ, the search also judges how much of the band to trust without it, so a boost
// that lifts the loudest part does not cut short the subwoofer's roll-off and move its start.
TEST(DirectSoundTest, AnEqAndADelayMoveTheStartByTheDelayAlone) {
    // What a tune puts into each speaker's band: the EQ is fitted within the passband.
    struct Eq {
        std::size_t speaker;
        const char* name;
        std::vector<Biquad> sections;
        double tolerance;  // samples
    };
    const std::vector<Speaker> speakers = Speakers();
    const Eq eqs[] = {
        {0,
         "a cut and a boost",
         {Biquad::Peaking(kRate, 3200.0, -5.0, 3.0), Biquad::Peaking(kRate, 9000.0, 4.0, 1.0)},
         0.05},
        {0, "a narrow deep cut", {Biquad::Peaking(kRate, 6000.0, -12.0, 8.0)}, 0.05},
        {1,
         "a cut and a boost",
         {Biquad::Peaking(kRate, 1200.0, 6.0, 4.0), Biquad::Peaking(kRate, 150.0, -6.0, 2.0)},
         0.05},
        {1, "a narrow deep cut", {Biquad::Peaking(kRate, 400.0, -12.0, 8.0)}, 0.05},
        {2, "a broad boost", {Biquad::Peaking(kRate, 40.0, 6.0, 0.7)}, 0.05},
        {2, "a deep cut of the loudest part", {Biquad::Peaking(kRate, 50.0, -10.0, 1.0)}, 0.05},
        {2, "a cut of a cabin mode", {Biquad::Peaking(kRate, 90.0, -8.0, 4.0)}, 0.05},
    };
    const double moves[] = {0.0, 0.37, 17.5};
    for (const Eq& eq : eqs) {
        const Speaker& speaker = speakers[eq.speaker];
        DirectSoundSearch search;
        search.LeadSamples = 960.0;
        const std::vector<double> plain = Impulse(speaker, 1);
        const std::optional<double> before =
            FindDirectSound(plain, *FindArrival(plain, 960.0), search);
        ASSERT_TRUE(before) << speaker.name;
        DirectSoundSearch told = search;
        told.Equalizer = [&eq](double hz) {
            std::complex<double> response = 1.0;
            for (const Biquad& section : eq.sections) response *= section.At(hz, kRate);
            return response;
        };
        told.Known = told.Equalizer;
        for (const double move : moves) {
            Speaker tuned = speaker;
            tuned.filters.insert(tuned.filters.end(), eq.sections.begin(), eq.sections.end());
            tuned.delay += move;
            const std::vector<double> impulse = Impulse(tuned, 1);
            const std::optional<double> after =
                FindDirectSound(impulse, *FindArrival(impulse, 960.0), told);
            ASSERT_TRUE(after) << speaker.name << ", " << eq.name;
            EXPECT_NEAR(*after - *before, move, eq.tolerance)
                << speaker.name << ", " << eq.name << ", moved " << move;
        }
    }
}

// A trim turns the channel down against the noise, which would end the trusted band sooner and
// move a woofer's start; told the level it played at, the start stays within a tenth of a sample.
TEST(DirectSoundTest, ATrimToldLeavesTheStartInPlace) {
    const Speaker woofer = Speakers()[1];
    DirectSoundSearch search;
    search.LeadSamples = 960.0;
    const std::vector<double> full = Impulse(woofer, 1, 0.0, 3e-4);
    const std::optional<double> before = FindDirectSound(full, *FindArrival(full, 960.0), search);
    ASSERT_TRUE(before);
    for (const double trim : {6.0, 12.0}) {
        const std::vector<double> trimmed = Impulse(woofer, 1, -trim, 3e-4);
        DirectSoundSearch told = search;
        told.LevelDb = -trim;
        const std::optional<double> after =
            FindDirectSound(trimmed, *FindArrival(trimmed, 960.0), told);
        ASSERT_TRUE(after) << trim;
        EXPECT_NEAR(*after, *before, 0.1) << "trimmed " << trim << " dB";
    }
}

TEST(DirectSoundTest, GivesNothingForAnImpulseThatCannotTell) {
    const std::vector<double> zeros(4096, 0.0);
    const std::vector<double> tiny(32, 1.0);
    std::vector<double> click(4096, 0.0);
    click[100] = 1.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DirectSoundSearch search;
    EXPECT_FALSE(FindDirectSound(zeros, 100.0, search));
    EXPECT_FALSE(FindDirectSound(tiny, 10.0, search));
    EXPECT_FALSE(FindDirectSound({}, 0.0, search));
    EXPECT_FALSE(FindDirectSound(click, nan, search));
    search.SampleRate = 0;
    EXPECT_FALSE(FindDirectSound(click, 100.0, search));
    // A rough guess far outside the impulse wraps round, as the impulse does.
    search.SampleRate = 48000;
    for (const double rough : {100.0 + 4096.0 * 3, 100.0 - 4096.0 * 5, 100.0 + 4096.0 * 1e12}) {
        const std::optional<double> wrapped = FindDirectSound(click, rough, search);
        ASSERT_TRUE(wrapped) << rough;
        EXPECT_NEAR(std::remainder(*wrapped - 100.0, 4096.0), 0.0, 0.01) << rough;
    }
}

}  // namespace
}  // namespace vantrel
