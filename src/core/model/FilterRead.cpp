// Reading of filter files (REW filter settings, Equalizer APO configurations) into filters.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/model/FilterFile.h"
#include "core/model/FilterText.h"
#include "core/model/TuneExchange.h"

namespace vantrel {

namespace eqfile {

namespace {

// What a filter type name means: its direction, its section order, and whether a Gain and a Q must
// be given.
struct TypeInfo {
    Kind kind;
    int order;
    bool needsGain;
    bool needsQ;
};

// Names arrive upper-cased. HP and LP take no Q and keep the Butterworth default, HPQ and LPQ must
// give one, and HP1 and LP1 are first-order sections.
std::optional<TypeInfo> FilterType(const std::string& type) {
    if (type == "PK" || type == "PEQ" || type == "MODAL")
        return TypeInfo{Kind::Peak, 2, true, true};
    if (type == "HP") return TypeInfo{Kind::HighPass, 2, false, false};
    if (type == "LP") return TypeInfo{Kind::LowPass, 2, false, false};
    if (type == "HPQ") return TypeInfo{Kind::HighPass, 2, false, true};
    if (type == "LPQ") return TypeInfo{Kind::LowPass, 2, false, true};
    if (type == "HP1") return TypeInfo{Kind::HighPass, 1, false, false};
    if (type == "LP1") return TypeInfo{Kind::LowPass, 1, false, false};
    return std::nullopt;
}

// Reads the part of a filter line after its colon; adds the filter or a message.
void ReadFilter(std::string_view body, const std::string& label, ReadFile& file) {
    // Layout of the body: state, type, then keyword and value pairs such as "ON PK Fc 1000 Hz Gain
    // -3 dB Q 2". Parameters are found by keyword, so their order does not matter.
    const std::vector<std::string_view> tokens = Tokens(body);
    auto skip = [&](const std::string& why) { file.messages.push_back(label + ": " + why); };
    if (tokens.empty()) return skip("no filter settings, skipped");
    const std::string state = Upper(tokens[0]);
    if (state != "ON" && state != "OFF") return skip("neither ON nor OFF, skipped");
    if (tokens.size() < 2) return skip("no filter type, skipped");
    const std::string type = Upper(tokens[1]);
    // A NONE type is an empty slot and is passed over without a message, even when OFF.
    if (type == "NONE") return;
    if (state == "OFF") return skip("OFF, skipped");
    const std::optional<TypeInfo> info = FilterType(type);
    if (!info) {
        return skip("type " + Shown(tokens[1]) +
                    " is not supported (only peaking, high-pass and low-pass filters), skipped");
    }
    const std::vector<std::string_view> params(tokens.begin() + 2, tokens.end());
    Filter filter;
    filter.label = label;
    filter.kind = info->kind;
    filter.order = info->order;

    const Value fc = KeywordValue(params, "Fc");
    if (!fc.number) {
        return skip(fc.present ? "Fc '" + fc.text + "' is not a number, skipped"
                               : "no Fc, skipped");
    }
    // The negated test also turns away zero and negative Fc.
    if (!(*fc.number > 0.0))
        return skip("Fc " + Short(*fc.number) + " Hz is no frequency, skipped");
    filter.fc = *fc.number;

    if (info->needsGain) {
        const Value gain = KeywordValue(params, "Gain");
        if (!gain.number) {
            return skip(gain.present ? "Gain '" + gain.text + "' is not a number, skipped"
                                     : "no Gain, skipped");
        }
        filter.gain = *gain.number;
    }
    const Value q = KeywordValue(params, "Q");
    const Value bw = KeywordValue(params, "BW");
    if (q.present && !q.number) return skip("Q '" + q.text + "' is not a number, skipped");
    if (!q.present && bw.present && !bw.number) {
        return skip("BW '" + bw.text + "' is not a number, skipped");
    }
    // A Q is taken only for second-order types and wins over BW; first-order sections ignore both
    // and keep the default Q.
    if (q.number && info->order == 2) {
        filter.q = *q.number;
    } else if (bw.number && info->kind == Kind::Peak) {
        // Bandwidth in octaves as the Q of the same filter.
        const double n = std::pow(2.0, *bw.number);
        // n = 2^BW and Q = sqrt(n)/(n - 1); BW 1 gives n 2 and Q 1.414. A BW of 0 or less gives n
        // of 1 or less and is taken as twice kQHigh, which is beyond the custom point Q range.
        filter.q = n > 1.0 ? std::sqrt(n) / (n - 1.0) : kQHigh * 2.0;
    } else if (info->needsQ) {
        return skip("no Q, skipped");
    }
    // Rejects a zero or negative Q that was given directly.
    if (!(filter.q > 0.0)) return skip("Q " + Short(filter.q) + " is no quality, skipped");
    file.filters.push_back(filter);
}

// "Filter 12" -> 12 as a label, "Filter" -> the line number. Nothing when `head` is no filter
// command.
std::optional<std::string> FilterLabel(std::string_view head, int lineNumber) {
    head = Trim(head);
    if (head.size() < 6 || !Same(head.substr(0, 6), "Filter")) return std::nullopt;
    const std::string_view number = Trim(head.substr(6));
    if (number.empty()) return "Line " + std::to_string(lineNumber);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return IsDigit(c); })) {
        return std::nullopt;
    }
    // Head and number are trimmed separately: "Filter12" is as good as "Filter 12".
    return "Filter " + std::string(number);
}

// "Preamp: -3 dB", "Delay: 1.5 ms".
void ReadApoAmount(std::string_view command, std::string_view body, const std::string& label,
                   ReadFile& file) {
    const std::vector<std::string_view> tokens = Tokens(body);
    const bool preamp = Same(command, "Preamp");
    const std::string name = preamp ? "Preamp" : "Delay";
    // The number is the first token; ReadNumber drops letters written onto it, so "-3dB" reads -3.
    const std::optional<double> number = tokens.empty() ? std::nullopt : ReadNumber(tokens[0]);
    if (!number) {
        file.messages.push_back(label + ": " + name + " without a number, ignored");
        return;
    }
    // The unit: the next word, or letters written onto the number.
    std::string_view unit = tokens.size() > 1 ? tokens[1] : std::string_view();
    if (unit.empty()) {
        const std::string_view t = tokens[0];
        std::size_t letters = 0;
        while (letters < t.size() && IsLetter(t[t.size() - 1 - letters])) ++letters;
        unit = t.substr(t.size() - letters);
    }
    // A Preamp may leave out its unit, but a Delay must say ms; any other unit, such as samples,
    // is reported and the value is not used.
    if (preamp ? !(unit.empty() || Same(unit, "dB")) : !Same(unit, "ms")) {
        file.messages.push_back(label + ": " + name + " " + Short(*number) + " " +
                                (unit.empty() ? std::string("without a unit") : Shown(unit)) +
                                " ignored: only " + (preamp ? "dB" : "ms") + " can be taken over");
        return;
    }
    std::optional<double>& sum = preamp ? file.preampDb : file.delayMs;
    // Repeated commands add up: two "Preamp: -3 dB" lines give -6 dB.
    sum = sum.value_or(0.0) + *number;
    ++file.commands;
}

}  // namespace

// Lines whose head is not a Filter label, such as the header and Notes lines, are passed over
// without a message; line labels count from 1.
ReadFile ReadRew(std::string_view text) {
    ReadFile file;
    const std::vector<std::string_view> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto label = FilterLabel(line.substr(0, colon), static_cast<int>(i + 1));
        if (label) ReadFilter(line.substr(colon + 1), *label, file);
    }
    return file;
}

ReadFile ReadApo(std::string_view text) {
    ReadFile file;
    const std::vector<std::string_view> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        // Blank and '#' comment lines are skipped silently; any other line gets a Line label
        // counted from 1 for its messages.
        if (line.empty() || line.front() == '#') continue;
        const std::string label = "Line " + std::to_string(i + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            file.messages.push_back(label + ": not a command, ignored");
            continue;
        }
        const std::string_view command = Trim(line.substr(0, colon));
        const std::string_view body = line.substr(colon + 1);
        // Filter lines go through the same ReadFilter as in REW files.
        if (const auto filterLabel = FilterLabel(command, static_cast<int>(i + 1))) {
            ReadFilter(body, *filterLabel, file);
        } else if (Same(command, "Preamp") || Same(command, "Delay")) {
            ReadApoAmount(command, body, label, file);
        } else if (Same(command, "Channel")) {
            file.messages.push_back(label +
                                    ": Channel: ignored; the filters of every channel "
                                    "section go into this one channel");
        } else {
            file.messages.push_back(label + ": " + Shown(command) +
                                    ": ignored (not a filter, preamp or delay)");
        }
    }
    return file;
}

}  // namespace eqfile

// The text is APO if the head before the colon of any line matches one of these words in any case,
// and REW otherwise. Filter is not among the words, so a text of only Filter lines counts as REW;
// both readers parse Filter lines alike.
EqFileFormat GuessEqFileFormat(std::string_view text) {
    using namespace eqfile;
    static constexpr std::array<std::string_view, 16> kApoCommands = {
        "Preamp",      "Delay", "Channel", "Include", "Copy",  "Device", "Stage", "GraphicEQ",
        "Convolution", "If",    "ElseIf",  "Else",    "EndIf", "Eval",   "IIR",   "VSTPlugin"};
    for (const std::string_view raw : Lines(text)) {
        const std::string_view line = Trim(raw);
        const std::size_t colon = line.find(':');
        if (line.empty() || line.front() == '#' || colon == std::string_view::npos) continue;
        const std::string_view command = Trim(line.substr(0, colon));
        for (const std::string_view apo : kApoCommands) {
            if (Same(command, apo)) return EqFileFormat::Apo;
        }
    }
    return EqFileFormat::Rew;
}

}  // namespace vantrel
