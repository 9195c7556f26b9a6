/*
 * Reads a car description, an INI-like text with a [Car] section and [OutputN] sections, into a
 * VirtualCar, and computes each speaker's complex response at the microphone. LoadCar reads the
 * file with a size limit and passes it to ParseCar. ParseCar walks it line by line, turning Filter
 * keys into biquad sections through ParseApoFilter and the cookbook formulas, and Reflection keys
 * into delayed copies through ParseReflection. The first bad line ends parsing with an error
 * naming that line. SpeakerResponseAt then combines a speaker's gain, filters, direct delay and
 * reflections at one frequency.
 */
#include "sim/VirtualCar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/platform/FileText.h"

namespace vantrel::sim {

namespace {

constexpr double kPiD = std::numbers::pi;
// Q of 1/√2, which gives a maximally flat (Butterworth) second-order high- or low-pass; used when
// HP or LP has no Q.
constexpr double kButterworthQ = 0.7071067811865476;
// Narrow default for a notch given no Q.
constexpr double kDefaultNotchQ = 30.0;
// The size limit, 1 MiB, passed to ReadTextFile.
constexpr std::size_t kMaxCarBytes = 1 << 20;
constexpr double kMaxDistanceCm = 2000.0;
constexpr double kMaxReflectionMs = 100.0;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Accepts only a whole trimmed word that strtod parses completely and that is finite: '12' and '
// 1.5e3 ' pass, while '12dB', 'inf' and 'nan' give nothing.
std::optional<double> Number(std::string_view text) {
    const std::string copy(Trim(text));
    if (copy.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Divides by a0 so the section has an implicit a0 of 1, matching the denominator 1 + a1 z^-1 + a2
// z^-2 that SpeakerResponseAt evaluates.
Biquad Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The RBJ Audio EQ Cookbook.
Biquad CookbookSection(std::string_view type, double hz, double gainDb, double q) {
    // w0 is the corner or centre frequency in radians per sample; a is the square root of the
    // linear gain, e.g. Gain 6 dB gives a = 10^(6/40) ≈ 1.41.
    const double w0 = 2.0 * kPiD * hz / kCarSampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a = std::pow(10.0, gainDb / 40.0);
    if (type == "PK") {
        return Normalised(1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw,
                          1 - alpha / a);
    }
    // HPQ and LPQ share the plain high- and low-pass formulas; they differ only in ParseApoFilter
    // requiring a Q.
    if (type == "HP" || type == "HPQ") {
        return Normalised((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
    }
    if (type == "LP" || type == "LPQ") {
        return Normalised((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
    }
    if (type == "NO") return Normalised(1, -2 * cw, 1, 1 + alpha, -2 * cw, 1 - alpha);
    // Any type not matched above is computed as a high shelf, so only types ParseApoFilter has
    // checked should reach here.
    const double s = 2.0 * std::sqrt(a) * alpha;
    if (type == "LS") {
        return Normalised(a * ((a + 1) - (a - 1) * cw + s), 2 * a * ((a - 1) - (a + 1) * cw),
                          a * ((a + 1) - (a - 1) * cw - s), (a + 1) + (a - 1) * cw + s,
                          -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - s);
    }
    // HS
    return Normalised(a * ((a + 1) + (a - 1) * cw + s), -2 * a * ((a - 1) + (a + 1) * cw),
                      a * ((a + 1) + (a - 1) * cw - s), (a + 1) - (a - 1) * cw + s,
                      2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - s);
}

// Reads a 'Delay X ms Gain Y dB' line by pairing each word with the next, so unit words are
// ignored and order does not matter. For example, 'Delay 5 ms Gain -6 dB' pairs Delay with 5 and
// Gain with -6. A repeated key keeps its last number; Gain may be left out, Delay may not.
std::optional<CarReflection> ParseReflection(std::string_view text, std::string& error) {
    const auto words = Words(text);
    CarReflection reflection;
    bool delay = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const auto value = Number(words[i + 1]);
        if (SameWord(words[i], "Delay") && value) {
            reflection.DelayMs = *value;
            delay = true;
        } else if (SameWord(words[i], "Gain") && value) {
            reflection.GainDb = *value;
        }
    }
    // Delay must be above 0 and at most 100 ms, and gain from -120 to 0 dB, so a reflection always
    // arrives after the direct sound and never louder than it.
    if (!delay || !(reflection.DelayMs > 0.0) || reflection.DelayMs > kMaxReflectionMs ||
        reflection.GainDb > 0.0 || reflection.GainDb < -120.0) {
        error = "expected 'Delay X ms Gain Y dB' with X above 0 up to 100 ms and Y -120..0 dB";
        return std::nullopt;
    }
    return reflection;
}

}  // namespace

// Turns one filter line into at most one biquad. 'OFF ...' gives an empty list, and 'ON PK Fc 1000
// Hz Gain -3 dB Q 2' gives one peaking section.
std::optional<std::vector<Biquad>> ParseApoFilter(std::string_view text, std::string& error) {
    const auto words = Words(text);
    if (words.size() < 2 || (!SameWord(words[0], "ON") && !SameWord(words[0], "OFF"))) {
        error = "expected 'ON TYPE Fc F Hz [Gain G dB] [Q Q]'";
        return std::nullopt;
    }
    if (SameWord(words[0], "OFF")) return std::vector<Biquad>{};
    std::string type(words[1]);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    static constexpr std::string_view kTypes[] = {"PK", "LS", "HS", "HP", "LP", "HPQ", "LPQ", "NO"};
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) {
        error = "unknown filter type '" + type + "' (PK, LS, HS, HP, LP, HPQ, LPQ, NO)";
        return std::nullopt;
    }
    std::optional<double> hz, gain, q;
    // Keys are read from the third word on, each with the word after it, so units are ignored and
    // a later repeat wins. A key followed by a non-number leaves its value empty.
    for (std::size_t i = 2; i + 1 < words.size(); ++i) {
        if (SameWord(words[i], "Fc")) hz = Number(words[i + 1]);
        if (SameWord(words[i], "Gain")) gain = Number(words[i + 1]);
        if (SameWord(words[i], "Q")) q = Number(words[i + 1]);
    }
    // Fc must lie below half the sample rate, the Nyquist frequency.
    if (!hz || *hz < 1.0 || *hz >= kCarSampleRate / 2) {
        error = "Fc must be 1 Hz up to below 24000 Hz";
        return std::nullopt;
    }
    // Gain is required only for the peaking and shelf types; the other formulas do not use it, so
    // a Gain given to them has no effect.
    const bool needsGain = type == "PK" || type == "LS" || type == "HS";
    if (needsGain && (!gain || std::fabs(*gain) > 40.0)) {
        error = type + " needs Gain -40..40 dB";
        return std::nullopt;
    }
    if ((type == "HPQ" || type == "LPQ" || type == "PK") && !q) {
        error = type + " needs Q";
        return std::nullopt;
    }
    // HP and LP default to the Butterworth Q and NO to 30; the range check then covers given and
    // default values alike.
    const double defaultQ = type == "NO" ? kDefaultNotchQ : kButterworthQ;
    const double qValue = q.value_or(defaultQ);
    if (!(qValue >= 0.05 && qValue <= 100.0)) {
        error = "Q must be 0.05..100";
        return std::nullopt;
    }
    return std::vector<Biquad>{CookbookSection(type, *hz, gain.value_or(0.0), qValue)};
}

// Parses the whole text. On the first bad line it returns with Error set as 'line N: ...' and no
// Car; otherwise it returns with Car set. Lines split on '\n', and a trailing '\r' is trimmed as
// space.
CarRead ParseCar(std::string_view text) {
    CarRead read;
    VirtualCar car;
    int output = -2;  // -1: [Car], 0..3: [OutputN], -2: before any section
    bool sawCar = false;
    std::size_t lineNumber = 0;
    auto fail = [&](const std::string& why) {
        read.Error = "line " + std::to_string(lineNumber) + ": " + why;
        return read;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A comment runs from ';' or '#' to the end of the line.
        line = Trim(line.substr(0, std::min(line.find(';'), line.find('#'))));
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section name must end with ']'");
            const std::string_view name = line.substr(1, line.size() - 2);
            if (SameWord(name, "Car")) {
                output = -1;
                sawCar = true;
            } else if (name.size() == 7 && SameWord(name.substr(0, 6), "Output") &&
                       name[6] >= '1' && name[6] <= '0' + kCarOutputs) {
                // Output1 maps to index 0. Repeating a section heading continues the same output,
                // so its Filter and Reflection lines add to the earlier ones.
                output = name[6] - '1';
                car.Outputs[static_cast<std::size_t>(output)].Present = true;
            } else {
                return fail("unknown section [" + std::string(name) + "] (Car, Output1..Output" +
                            std::to_string(kCarOutputs) + ")");
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected KEY=VALUE");
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (output == -2) return fail("a key before the first section");
        // Stores the value into out only when it is a number within lo..hi inclusive; otherwise
        // out is left unchanged.
        auto number = [&](double lo, double hi, double& out) {
            const auto v = Number(value);
            if (!v || *v < lo || *v > hi) return false;
            out = *v;
            return true;
        };
        if (output == -1) {
            if (SameWord(key, "Name")) {
                car.Name = value;
            } else if (SameWord(key, "NoiseDb")) {
                if (!number(-200.0, 0.0, car.NoiseDb)) return fail("NoiseDb must be -200..0");
            } else if (SameWord(key, "LatencyMs")) {
                if (!number(0.0, 100.0, car.LatencyMs)) return fail("LatencyMs must be 0..100");
            } else {
                return fail("unknown key " + std::string(key) + " in [Car]");
            }
            continue;
        }
        CarSpeaker& speaker = car.Outputs[static_cast<std::size_t>(output)];
        std::string error;
        if (SameWord(key, "Speaker")) {
            speaker.Name = value;
        } else if (SameWord(key, "Distance")) {
            if (!number(0.0, kMaxDistanceCm, speaker.DistanceCm)) {
                return fail("Distance must be 0..2000 cm");
            }
        } else if (SameWord(key, "Gain")) {
            if (!number(-120.0, 20.0, speaker.GainDb)) return fail("Gain must be -120..20 dB");
        } else if (key.size() > 6 && SameWord(key.substr(0, 6), "Filter")) {
            // Any key longer than 'Filter' that begins with it, such as Filter1, adds its sections
            // after those already read; a bare Filter key is unknown.
            const auto filters = ParseApoFilter(value, error);
            if (!filters) return fail(error);
            speaker.Filters.insert(speaker.Filters.end(), filters->begin(), filters->end());
        } else if (key.size() > 10 && SameWord(key.substr(0, 10), "Reflection")) {
            // Reflection keys follow the same rule, e.g. Reflection1.
            const auto reflection = ParseReflection(value, error);
            if (!reflection) return fail(error);
            speaker.Reflections.push_back(*reflection);
        } else {
            return fail("unknown key " + std::string(key) + " in [Output" +
                        std::to_string(output + 1) + "]");
        }
    }
    // A text with no [Car] section is rejected even if its output sections are valid, with no line
    // number since no one line is at fault.
    if (!sawCar) {
        lineNumber = 0;
        read.Error = "no [Car] section: not a car file";
        return read;
    }
    read.Car = std::move(car);
    return read;
}

// Read and parse errors both come back in Error; only a parse error is prefixed with the file
// path.
CarRead LoadCar(const std::filesystem::path& file) {
    const TextRead text = ReadTextFile(file, kMaxCarBytes);
    if (!text.text) {
        CarRead read;
        read.Error = text.error;
        return read;
    }
    CarRead read = ParseCar(*text.text);
    if (!read.Car) read.Error = file.string() + ": " + read.Error;
    return read;
}

// Evaluates the speaker at hz with z^-1 = e^(-jw). The result is the linear gain times each
// biquad, times the sum of two kinds of path: the direct path delayed by DelayMs(), and each
// reflection delayed that much plus its own delay and scaled by its gain.
std::complex<double> SpeakerResponseAt(const CarSpeaker& speaker, double hz) {
    const double w = 2.0 * kPiD * hz / kCarSampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> h = std::pow(10.0, speaker.GainDb / 20.0);
    for (const Biquad& f : speaker.Filters) {
        h *= (f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1);
    }
    const double samples = speaker.DelayMs() * kCarSampleRate / 1000.0;
    // Example: a 0 dB reflection 1 ms after the direct sound is half a period late at 500 Hz, so
    // the two phasors cancel and the response there is zero.
    std::complex<double> paths = std::polar(1.0, -w * samples);
    for (const CarReflection& r : speaker.Reflections) {
        const double later = samples + r.DelayMs * kCarSampleRate / 1000.0;
        paths += std::pow(10.0, r.GainDb / 20.0) * std::polar(1.0, -w * later);
    }
    return h * paths;
}

}  // namespace vantrel::sim
