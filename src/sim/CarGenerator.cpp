/*
 * Builds a random virtual car from a seed. It picks an output count and a speaker layout, gives
 * each speaker a side mark, shuffles the wiring to amplifier outputs and plans crossovers. It then
 * writes each speaker's natural response, cabin shelf, one deep notch, distance, gain and
 * reflections as car-file text. The text is parsed, any speaker that peaks above kMaxPeakDb at the
 * microphone has its gain lowered, and the text is rebuilt. Every value comes from one Draw in a
 * fixed order of calls, so reordering or skipping a draw changes every car for a given seed.
 * CarAtPosition and StartingTune work from the finished GeneratedCar.
 */
#include "sim/CarGenerator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"

namespace vantrel::sim {

namespace {

// The loudest a speaker may get at the microphone for a full-scale output, reflections adding up:
// with the sweep's -12 dBFS it stays below -6 dBFS, clear of clipping.
constexpr double kMaxPeakDb = 6.0;
// Marks: FL/FR Full, Tweeter, Midrange, Woofer; C Woofer for the subwoofer.
constexpr std::uint8_t kLeftMarks = 1;
// A mark is a side base plus KindOffset: left marks run 1 to 4 and right marks 5 to 8, so a right
// Midrange gets 5 + 2 = 7.
constexpr std::uint8_t kRightMarks = 5;
constexpr std::uint8_t kSubwooferMark = 20;

// A uniform draw of our own: the standard distributions are not the same in every library, and a
// seed must give the same car everywhere.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : m_rng(seed) {}
    double Uniform(double lo, double hi) {
        // m_rng() yields 32 bits, so dividing by 2^32 gives a fraction in [0, 1) and the result
        // lies in [lo, hi).
        return lo + (hi - lo) * (static_cast<double>(m_rng()) / 4294967296.0);
    }
    // Evenly in log frequency.
    double LogUniform(double lo, double hi) {
        // Drawn in log space: LogUniform(20, 20000) is as likely to land in 20..200 as in
        // 2000..20000.
        return std::exp(Uniform(std::log(lo), std::log(hi)));
    }
    int Whole(int lo, int hi) {  // lo..hi
        // The modulo maps the draw onto hi - lo + 1 values, both ends included, so Whole(2, 4)
        // gives 2, 3 or 4.
        return lo + static_cast<int>(m_rng() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    // Each call consumes exactly one generator value whatever p is, which keeps the draw order
    // fixed.
    bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

private:
    std::mt19937 m_rng;
};

using Kind = SpeakerKind;

// The speakers a car of n outputs may have, the left side first where a side is named.
const std::vector<std::vector<Kind>>& Layouts(int outputs) {
    static const std::vector<std::vector<Kind>> two = {
        {Kind::Full, Kind::Full},        {Kind::Tweeter, Kind::Woofer},
        {Kind::Tweeter, Kind::Midrange}, {Kind::Full, Kind::Subwoofer},
        {Kind::Woofer, Kind::Subwoofer},
    };
    static const std::vector<std::vector<Kind>> three = {
        {Kind::Tweeter, Kind::Woofer, Kind::Subwoofer},
        {Kind::Full, Kind::Full, Kind::Subwoofer},
        {Kind::Tweeter, Kind::Midrange, Kind::Woofer},
        {Kind::Tweeter, Kind::Woofer, Kind::Full},
    };
    static const std::vector<std::vector<Kind>> four = {
        {Kind::Tweeter, Kind::Midrange, Kind::Tweeter, Kind::Midrange},
        {Kind::Tweeter, Kind::Woofer, Kind::Full, Kind::Subwoofer},
        {Kind::Tweeter, Kind::Midrange, Kind::Woofer, Kind::Subwoofer},
        {Kind::Tweeter, Kind::Woofer, Kind::Tweeter, Kind::Woofer},
        {Kind::Full, Kind::Full, Kind::Full, Kind::Subwoofer},
    };
    // Any count other than 2 or 3 uses the four-speaker layouts.
    return outputs == 2 ? two : outputs == 3 ? three : four;
}

// The position of a kind within one side's run of marks. Woofer and Subwoofer share 3, but
// GenerateCar gives a subwoofer kSubwooferMark instead.
int KindOffset(Kind kind) {
    switch (kind) {
        case Kind::Full:
            return 0;
        case Kind::Tweeter:
            return 1;
        case Kind::Midrange:
            return 2;
        case Kind::Woofer:
        case Kind::Subwoofer:
            return 3;
    }
    return 0;
}

std::string Num(double value, int decimals) { return DecimalText(value, decimals); }

// Builds filter lines in the car-file syntax, for example Peak(1000, -3, 2) gives "ON PK Fc 1000
// Hz Gain -3.0 dB Q 2.00".
std::string Peak(double hz, double gainDb, double q) {
    return "ON PK Fc " + Num(hz, 0) + " Hz Gain " + Num(gainDb, 1) + " dB Q " + Num(q, 2);
}
std::string Pass(const char* type, double hz, double q) {
    return std::string("ON ") + type + " Fc " + Num(hz, 0) + " Hz Q " + Num(q, 2);
}

struct SpeakerPlan {
    std::vector<std::string> Filters;
    // GenerateCar places the deep notch at least an octave inside NaturalLowHz..NaturalHighHz.
    double NaturalLowHz = 20.0;  // where it plays, roughly, for the notch
    double NaturalHighHz = 20000.0;
};

// The speaker's own roll-offs and its mounting's resonances.
SpeakerPlan NaturalResponse(Kind kind, Draw& draw) {
    SpeakerPlan plan;
    // Each resonance is a peak or a dip of 2 to 6 dB, with its sign chosen by a coin, at a
    // log-uniform frequency in lo..hi and a Q of 1.5 to 5.
    auto resonances = [&](int count, double lo, double hi) {
        for (int i = 0; i < count; ++i) {
            const double gain = draw.Uniform(2.0, 6.0) * (draw.Chance(0.5) ? 1.0 : -1.0);
            plan.Filters.push_back(Peak(draw.LogUniform(lo, hi), gain, draw.Uniform(1.5, 5.0)));
        }
    };
    switch (kind) {
        case Kind::Tweeter: {
            const double fs = draw.LogUniform(900.0, 2200.0);
            plan.Filters.push_back(Pass("HPQ", fs, draw.Uniform(0.6, 1.1)));
            // Some tweeters fall at fourth order below their resonance.
            if (draw.Chance(0.5))
                plan.Filters.push_back(Pass("HPQ", fs * draw.Uniform(0.8, 1.2), 0.71));
            plan.Filters.push_back(Pass("LPQ", draw.Uniform(16000.0, 22000.0), 0.7));
            resonances(draw.Whole(1, 2), 2500.0, 12000.0);
            // A tweeter keeps the 20000 Hz default as its high end, so only the 4000 Hz cap limits
            // its notch.
            plan.NaturalLowHz = fs;
            break;
        }
        case Kind::Midrange:
            plan.NaturalLowHz = draw.LogUniform(120.0, 350.0);
            plan.NaturalHighHz = draw.LogUniform(5000.0, 12000.0);
            plan.Filters.push_back(Pass("HPQ", plan.NaturalLowHz, draw.Uniform(0.6, 1.0)));
            plan.Filters.push_back(Pass("LPQ", plan.NaturalHighHz, draw.Uniform(0.6, 0.9)));
            resonances(draw.Whole(1, 3), 300.0, 6000.0);
            break;
        case Kind::Woofer:
            plan.NaturalLowHz = draw.LogUniform(45.0, 90.0);
            plan.NaturalHighHz = draw.LogUniform(1800.0, 5000.0);
            plan.Filters.push_back(Pass("HPQ", plan.NaturalLowHz, draw.Uniform(0.6, 1.0)));
            plan.Filters.push_back(Pass("LPQ", plan.NaturalHighHz, draw.Uniform(0.6, 0.9)));
            resonances(draw.Whole(1, 3), 120.0, 3000.0);
            break;
        case Kind::Full:
            plan.NaturalLowHz = draw.LogUniform(60.0, 130.0);
            plan.NaturalHighHz = draw.LogUniform(9000.0, 16000.0);
            plan.Filters.push_back(Pass("HPQ", plan.NaturalLowHz, draw.Uniform(0.7, 1.0)));
            plan.Filters.push_back(Pass("LPQ", plan.NaturalHighHz, 0.7));
            // A high shelf that cuts 0 to 6 dB above somewhere between 4 and 8 kHz.
            plan.Filters.push_back("ON HS Fc " + Num(draw.LogUniform(4000.0, 8000.0), 0) +
                                   " Hz Gain " + Num(draw.Uniform(-6.0, 0.0), 1) + " dB");
            resonances(draw.Whole(1, 3), 150.0, 8000.0);
            break;
        case Kind::Subwoofer:
            plan.NaturalLowHz = draw.LogUniform(20.0, 40.0);
            plan.NaturalHighHz = draw.LogUniform(120.0, 350.0);
            plan.Filters.push_back(Pass("HPQ", plan.NaturalLowHz, draw.Uniform(0.5, 0.9)));
            plan.Filters.push_back(Pass("LPQ", plan.NaturalHighHz, draw.Uniform(0.5, 0.9)));
            if (draw.Chance(0.5)) {
                plan.Filters.push_back(
                    Pass("LPQ", plan.NaturalHighHz * draw.Uniform(1.2, 2.0), 0.71));
            }
            // Unlike the other resonances, this one is always a boost of 2 to 6 dB in the low
            // bass.
            plan.Filters.push_back(
                Peak(draw.LogUniform(35.0, 80.0), draw.Uniform(2.0, 6.0), draw.Uniform(1.5, 4.0)));
            break;
    }
    return plan;
}

// The installer's crossovers for each speaker, from the others the car has.
void PlanCrossovers(GeneratedCar& car, Draw& draw) {
    // The first pass finds whether a subwoofer exists and draws one tweeter and one midrange
    // crossover. Every speaker of that kind shares the value, so a tweeter pair crosses over at
    // the same frequency.
    bool sub = false;
    std::optional<double> tweeterHz;
    std::optional<double> midrangeHz;
    for (int k = 0; k < car.Outputs; ++k) {
        const Kind kind = car.Output[static_cast<std::size_t>(k)].Kind;
        sub = sub || kind == Kind::Subwoofer;
        if (kind == Kind::Tweeter && !tweeterHz) tweeterHz = draw.LogUniform(2200.0, 5000.0);
        if (kind == Kind::Midrange && !midrangeHz) midrangeHz = draw.LogUniform(250.0, 700.0);
    }
    // The slope is 24 dB with probability 0.7, otherwise 12; each high or low pass draws its own.
    auto slope = [&] { return static_cast<std::uint8_t>(draw.Chance(0.7) ? 24 : 12); };
    for (int k = 0; k < car.Outputs; ++k) {
        GeneratedOutput& out = car.Output[static_cast<std::size_t>(k)];
        auto highPass = [&](double hz) {
            out.HighPassOn = true;
            out.HighPassHz = QuantizeCrossoverFreq(hz, 0);
            out.HighPassSlope = slope();
        };
        auto lowPass = [&](double hz) {
            out.LowPassOn = true;
            out.LowPassHz = QuantizeCrossoverFreq(hz, 0);
            out.LowPassSlope = slope();
        };
        switch (out.Kind) {
            case Kind::Tweeter:
                // tweeterHz is always set here, because the first loop drew it for any Tweeter
                // output.
                highPass(*tweeterHz);
                break;
            case Kind::Midrange:
                highPass(*midrangeHz);
                // value_or's argument is evaluated before the call, so the fallback frequency is
                // drawn even when a tweeter exists.
                lowPass(tweeterHz.value_or(draw.LogUniform(2500.0, 5000.0)));
                break;
            case Kind::Woofer:
                // With a subwoofer the woofer always gets a high pass. Because of
                // short-circuiting, the coin is drawn only when there is no subwoofer.
                if (sub || draw.Chance(0.5)) highPass(draw.LogUniform(40.0, 80.0));
                // The woofer hands over to the midrange, or else to the tweeter; with neither it
                // gets no low pass.
                if (midrangeHz) {
                    lowPass(*midrangeHz);
                } else if (tweeterHz) {
                    lowPass(*tweeterHz);
                }
                break;
            case Kind::Full:
                if (sub) highPass(draw.LogUniform(60.0, 120.0));
                break;
            case Kind::Subwoofer:
                lowPass(draw.LogUniform(60.0, 120.0));
                // slope() has already consumed its draw; the subwoofer then overrides the result
                // to 24 dB.
                out.LowPassSlope = 24;
                break;
        }
    }
}

struct SpeakerText {
    std::string Name;
    double DistanceCm = 0.0;
    double GainDb = 0.0;
    std::vector<std::string> Filters;
    std::vector<std::string> Reflections;
};

// Writes one [OutputN] section per speaker, numbered from 1 in vector order, with Filter and
// Reflection keys numbered from 1.
std::string CarText(const std::vector<SpeakerText>& speakers) {
    std::string text;
    for (std::size_t k = 0; k < speakers.size(); ++k) {
        const SpeakerText& s = speakers[k];
        text += "\n[Output" + std::to_string(k + 1) + "]\nSpeaker=" + s.Name +
                "\nDistance=" + Num(s.DistanceCm, 1) + "\nGain=" + Num(s.GainDb, 1) + "\n";
        for (std::size_t f = 0; f < s.Filters.size(); ++f) {
            text += "Filter" + std::to_string(f + 1) + "=" + s.Filters[f] + "\n";
        }
        for (std::size_t r = 0; r < s.Reflections.size(); ++r) {
            text += "Reflection" + std::to_string(r + 1) + "=" + s.Reflections[r] + "\n";
        }
    }
    return text;
}

// The speaker's loudest level at the microphone, its reflections adding up wherever they would.
double PeakDb(const CarSpeaker& speaker) {
    // Measures the direct sound alone from 10 Hz to 23 kHz in 1/48-octave steps and multiplies it
    // by the sum of all path gains, the worst case with every reflection in phase. Reflections at
    // -6 and -12 dB give paths = 1 + 0.501 + 0.251 = 1.752, about 4.9 dB more.
    CarSpeaker direct = speaker;
    direct.Reflections.clear();
    double paths = 1.0;
    for (const CarReflection& r : speaker.Reflections) paths += std::pow(10.0, r.GainDb / 20.0);
    double peak = 0.0;
    for (double hz = 10.0; hz < 23000.0; hz *= std::exp2(1.0 / 48.0)) {
        peak = std::max(peak, std::abs(SpeakerResponseAt(direct, hz)) * paths);
    }
    // The floor keeps log10 away from zero, so a silent speaker reads -300 dB.
    return 20.0 * std::log10(std::max(peak, 1e-15));
}

}  // namespace

const char* SpeakerKindName(SpeakerKind kind) {
    switch (kind) {
        case Kind::Tweeter:
            return "Tweeter";
        case Kind::Midrange:
            return "Midrange";
        case Kind::Woofer:
            return "Woofer";
        case Kind::Full:
            return "Full";
        case Kind::Subwoofer:
            return "Subwoofer";
    }
    return "?";
}

GeneratedCar GenerateCar(std::uint32_t seed) {
    Draw draw(seed);
    GeneratedCar car;
    car.Seed = seed;
    car.Outputs = draw.Whole(2, kCarOutputs);
    const auto& layouts = Layouts(car.Outputs);
    std::vector<Kind> kinds =
        layouts[static_cast<std::size_t>(draw.Whole(0, static_cast<int>(layouts.size()) - 1))];
    // Sides: the first speaker of a kind on the left, a second one on the right.
    std::vector<std::uint8_t> marks;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == Kind::Subwoofer) {
            marks.push_back(kSubwooferMark);
            continue;
        }
        // A kind that appeared earlier in the layout goes on the right: {Tweeter, Midrange,
        // Tweeter, Midrange} gets marks 2, 3, 6, 7.
        const bool second =
            std::count(kinds.begin(), kinds.begin() + static_cast<long>(i), kinds[i]) > 0;
        marks.push_back(
            static_cast<std::uint8_t>((second ? kRightMarks : kLeftMarks) + KindOffset(kinds[i])));
    }
    // Wired to the amplifier's outputs in any order.
    std::vector<std::size_t> order(kinds.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A Fisher–Yates shuffle: order[k] is the layout position wired to amplifier output k, and
    // each mark travels with its kind.
    for (std::size_t i = order.size(); i > 1; --i) {
        std::swap(order[i - 1],
                  order[static_cast<std::size_t>(draw.Whole(0, static_cast<int>(i) - 1))]);
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        car.Output[k].Kind = kinds[order[k]];
        car.Output[k].Mark = marks[order[k]];
    }
    // Crossovers are planned even when they are off, so the same draws are consumed either way and
    // the rest of the car does not depend on this coin.
    car.CrossoversOn = draw.Chance(0.5);
    PlanCrossovers(car, draw);
    if (!car.CrossoversOn) {
        for (GeneratedOutput& out : car.Output) out.HighPassOn = out.LowPassOn = false;
    }

    // These values are drawn once per car: every speaker gets the same cabin low shelf, and its
    // gain is spread around one base.
    const double cabinHz = draw.Uniform(50.0, 90.0);
    const double cabinDb = draw.Uniform(4.0, 10.0);
    const double baseGain = draw.Uniform(-16.0, -10.0);
    const int notchAt = draw.Whole(0, car.Outputs - 1);
    const double noiseDb = draw.Uniform(-75.0, -62.0);
    const double latencyMs = draw.Uniform(1.5, 3.0);
    std::vector<SpeakerText> speakers;
    for (int k = 0; k < car.Outputs; ++k) {
        const GeneratedOutput& out = car.Output[static_cast<std::size_t>(k)];
        SpeakerPlan plan = NaturalResponse(out.Kind, draw);
        plan.Filters.push_back("ON LS Fc " + Num(cabinHz, 0) + " Hz Gain " + Num(cabinDb, 1) +
                               " dB");
        if (k == notchAt) {
            // The notch lies an octave inside the speaker's band, clamped to 60..4000 Hz. A
            // subwoofer playing 30..200 Hz gives 60..100 Hz. When the band is empty, for example
            // lo = 60 and hi = 50, the geometric mean of about 54.8 Hz is used and no draw is
            // taken.
            const double lo = std::max(60.0, plan.NaturalLowHz * 2.0);
            const double hi = std::min(4000.0, plan.NaturalHighHz / 2.0);
            const double hz = hi > lo ? draw.LogUniform(lo, hi) : std::sqrt(lo * hi);
            plan.Filters.push_back(Peak(hz, draw.Uniform(-20.0, -12.0), draw.Uniform(3.0, 8.0)));
        }
        SpeakerText speaker;
        // The mark indexes ChannelMarkList to give the speaker name written to the text.
        speaker.Name = ChannelMarkList[out.Mark];
        speaker.DistanceCm = draw.Uniform(60.0, 250.0);
        speaker.GainDb = baseGain + draw.Uniform(-10.0, 10.0);
        speaker.Filters = std::move(plan.Filters);
        const int reflections = draw.Whole(1, 3);
        for (int r = 0; r < reflections; ++r) {
            // The first reflection comes early, at 0.3 to 2 ms, and later ones at 1 to 6 ms; each
            // is 4 to 16 dB down.
            const double delay = r == 0 ? draw.Uniform(0.3, 2.0) : draw.Uniform(1.0, 6.0);
            speaker.Reflections.push_back("Delay " + Num(delay, 2) + " ms Gain " +
                                          Num(draw.Uniform(-16.0, -4.0), 1) + " dB");
        }
        speakers.push_back(std::move(speaker));
    }
    const std::string head = "; Generated car, seed " + std::to_string(seed) +
                             (car.CrossoversOn ? ", crossovers set" : ", crossovers off") +
                             "\n[Car]\nName=Generated car " + std::to_string(seed) +
                             "\nNoiseDb=" + Num(noiseDb, 1) + "\nLatencyMs=" + Num(latencyMs, 2) +
                             "\n";
    std::string text = head + CarText(speakers);
    // The peak check measures the car parsed from the text, so it sees the speakers exactly as
    // they will be used.
    VirtualCar parsed = *ParseCar(text).Car;
    // No speaker so loud that the sweep clips the microphone: its gain comes down instead.
    bool lowered = false;
    for (std::size_t k = 0; k < speakers.size(); ++k) {
        // parsed.Outputs[k] is speakers[k], because CarText numbers the sections in vector order.
        const double peak = PeakDb(parsed.Outputs[k]);
        if (peak > kMaxPeakDb) {
            // The gain comes down by the excess: a 9.2 dB peak takes 3.2 dB off that speaker's
            // Gain.
            speakers[k].GainDb -= peak - kMaxPeakDb;
            lowered = true;
        }
    }
    if (lowered) {
        // The text is rebuilt and reparsed only after a change, so Text and Car describe the same
        // car.
        text = head + CarText(speakers);
        parsed = *ParseCar(text).Car;
    }
    car.Car = std::move(parsed);
    car.Text = std::move(text);
    return car;
}

VirtualCar CarAtPosition(const GeneratedCar& car, int position) {
    VirtualCar moved = car.Car;
    // Position 0 or below is the car exactly as generated.
    if (position <= 0) return moved;
    // A draw of its own per position, so that more positions do not change the first ones.
    Draw draw(car.Seed * 2654435761u + static_cast<std::uint32_t>(position));
    for (CarSpeaker& speaker : moved.Outputs) {
        if (!speaker.Present) continue;
        // The speaker moves up to 8 cm either way but never closer than 30 cm.
        speaker.DistanceCm = std::max(30.0, speaker.DistanceCm + draw.Uniform(-8.0, 8.0));
        for (CarReflection& r : speaker.Reflections) {
            r.DelayMs *= draw.Uniform(0.85, 1.15);
            // Delays are stretched by up to ±15% and gains are nudged by up to ±1.5 dB. Gains stay
            // at or below -4 dB, the top of the generated range.
            r.GainDb = std::min(-4.0, r.GainDb + draw.Uniform(-1.5, 1.5));
        }
    }
    return moved;
}

// Writes the car's marks and crossover switches into one setup for the first car.Outputs channels.
// Frequencies and slopes are written only for filters that are on, so an off filter keeps the
// setup's earlier values.
void StartingTune(const GeneratedCar& car, ParameterModel& model, int setup) {
    SetupRecord& record = model.Setups[static_cast<std::size_t>(setup)];
    for (int k = 0; k < car.Outputs; ++k) {
        const GeneratedOutput& out = car.Output[static_cast<std::size_t>(k)];
        ChannelRecord& channel = record.Channels[static_cast<std::size_t>(k)];
        model.MarkIndex[static_cast<std::size_t>(k)] = out.Mark;
        channel.HighPassOn = out.HighPassOn ? 1 : 0;
        if (out.HighPassOn) {
            channel.HighPassFreq = out.HighPassHz;
            channel.HighPassSlope = out.HighPassSlope;
        }
        channel.LowPassOn = out.LowPassOn ? 1 : 0;
        if (out.LowPassOn) {
            channel.LowPassFreq = out.LowPassHz;
            channel.LowPassSlope = out.LowPassSlope;
        }
    }
}

}  // namespace vantrel::sim
