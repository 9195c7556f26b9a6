#include "core/response/Measurement.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/platform/FileText.h"
#include "core/platform/IniFile.h"

namespace vantrel {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == ';'; }

// Frequency, SPL, phase and a coherence (as a live analysis writes it). A line is given up on
// once it has more, so that one endless line cannot fill the memory with fields.
constexpr std::size_t kMaxFields = 4;
// Where nothing but commas separate the fields, a fourth would make "1000,5,85,2" a row: such
// lines hold at most three.
constexpr std::size_t kMaxCommaFields = 3;

std::string FieldCountError(std::size_t count, std::size_t most) {
    const std::string expected = most > kMaxCommaFields
                                     ? "expected frequency, SPL, optional phase and coherence"
                                     : "expected frequency, SPL and optional phase";
    return expected + ", found " +
           (count > most ? "more than " + std::to_string(most) : std::to_string(count)) +
           " fields";
}

// The fields of one line, or an error text.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& error) {
    fields.clear();
    std::string current;
    auto flush = [&] {
        if (!current.empty()) fields.push_back(current);
        current.clear();
    };
    for (std::size_t i = 0; i < line.size() && fields.size() <= kMaxFields; ++i) {
        const char c = line[i];
        if (IsSpace(c)) {
            flush();
        } else if (c == ',') {
            // Next to a space or at the edge of a field it separates.
            const bool edge = current.empty() || i + 1 == line.size() || IsSpace(line[i + 1]);
            if (edge) {
                flush();
            } else {
                current += c;
            }
        } else {
            current += c;
        }
    }
    flush();
    std::size_t most = kMaxFields;
    if (fields.size() == 1) {
        most = kMaxCommaFields;
        // Nothing but commas between the numbers: they are the separators.
        const std::string whole = fields.front();
        fields.clear();
        std::size_t start = 0;
        for (std::size_t at = whole.find(','); fields.size() <= kMaxFields;
             at = whole.find(',', start)) {
            fields.push_back(whole.substr(start, at == std::string::npos ? at : at - start));
            if (at == std::string::npos) break;
            start = at + 1;
        }
    } else {
        // Fields separated otherwise: a comma left inside a number is a decimal comma.
        for (std::string& field : fields) {
            const auto commas = std::count(field.begin(), field.end(), ',');
            if (commas == 0) continue;
            if (commas > 1 || field.find('.') != std::string::npos) {
                error = "\"" + field + "\" is not a number";
                return false;
            }
            std::replace(field.begin(), field.end(), ',', '.');
        }
    }
    if (fields.size() < 2 || fields.size() > most) {
        error = FieldCountError(fields.size(), most);
        return false;
    }
    return true;
}

bool ParseNumber(const std::string& field, double& value) {
    const std::optional<double> number = ParseWholeReal(field);
    if (number) value = *number;
    return number.has_value();
}

// One row's numbers, or the reason the line is not such a row.
bool ReadRow(std::string_view line, std::vector<std::string>& fields, MeasurementPoint& point,
             double& phase, std::string& error) {
    if (!SplitFields(line, fields, error)) return false;
    double coherence = 0.0;
    if (!ParseNumber(fields[0], point.Hz) || !ParseNumber(fields[1], point.Db) ||
        (fields.size() >= 3 && !ParseNumber(fields[2], phase)) ||
        (fields.size() == 4 && !ParseNumber(fields[3], coherence))) {
        error = "\"" + std::string(line) + "\" is not a row of numbers";
        return false;
    }
    if (!(coherence >= 0.0 && coherence <= 1.0)) {
        error = "the fourth column, the coherence, must lie within 0..1";
        return false;
    }
    return true;
}

bool IsCommentMark(char c) { return c == '*' || c == '#' || c == ';'; }

bool StartsLikeNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// Sound files and other binary data are no text export: say what the file is rather than
// blaming one of its "lines".
std::optional<std::string> BinaryFileError(std::string_view text) {
    if (text.size() >= 12 && text.substr(0, 4) == "RIFF" && text.substr(8, 4) == "WAVE") {
        return "this is a WAV sound file (an impulse response or a recording), not a measurement; "
               "export the frequency response as text (frequency, SPL and optional phase per "
               "line)";
    }
    if (text.find('\0') != std::string_view::npos) {
        return "this is not a text file; export the measurement as text (frequency, SPL and "
               "optional phase per line)";
    }
    return std::nullopt;
}

std::string AtLine(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

MeasurementResult Failed(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

MeasurementResult ParseMeasurement(std::string_view text) {
    if (const std::optional<std::string> binary = BinaryFileError(text)) return Failed(*binary);
    // A UTF-8 byte order mark, as some editors write one.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Measurement result;
    std::vector<std::string> fields;
    std::string error;
    std::size_t lineNumber = 0;
    // The data begins with the first row of numbers; lines before it are titles and column
    // names. The first of those that starts like a number is what to blame when no data follows.
    bool dataBegun = false;
    std::string firstNumberLikeError;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || IsCommentMark(line[first])) continue;

        MeasurementPoint point;
        double phase = 0.0;
        if (!ReadRow(line.substr(first), fields, point, phase, error)) {
            if (dataBegun) return Failed(AtLine(lineNumber, error));
            if (firstNumberLikeError.empty() && StartsLikeNumber(line[first])) {
                firstNumberLikeError = AtLine(lineNumber, error);
            }
            continue;
        }
        const bool firstRow = !dataBegun;
        dataBegun = true;
        if (fields.size() >= 3) point.PhaseDeg = phase;
        // A DFT export's first bin: 0 Hz has no place on a logarithmic axis.
        if (firstRow && point.Hz == 0.0) continue;
        if (!(point.Hz > 0.0))
            return Failed(AtLine(lineNumber, "the frequency must be above 0 Hz"));
        // No sound is measured outside these; sums and interpolation of such values would
        // overflow.
        if (!(std::abs(point.Db) <= kMaxMeasurementDb) ||
            !(std::abs(phase) <= kMaxMeasurementPhaseDeg)) {
            return Failed(AtLine(
                lineNumber,
                "the level or phase is out of range (level within +-" +
                    std::to_string(static_cast<int>(kMaxMeasurementDb)) + " dB, phase within +-" +
                    std::to_string(static_cast<int>(kMaxMeasurementPhaseDeg)) + " degrees)"));
        }
        if (!result.Points.empty() && !(point.Hz > result.Points.back().Hz)) {
            return Failed(AtLine(lineNumber, "the frequencies must rise from line to line"));
        }
        if (result.Points.size() == kMaxMeasurementPoints) {
            return Failed(AtLine(lineNumber,
                                 "more than " + std::to_string(kMaxMeasurementPoints) + " points"));
        }
        result.Points.push_back(point);
    }
    if (result.Points.empty()) {
        return Failed(firstNumberLikeError.empty() ? "the file holds no measurement points"
                                                   : firstNumberLikeError);
    }
    return {std::move(result), {}};
}

MeasurementResult LoadMeasurement(const std::filesystem::path& path) {
    const TextRead read = ReadTextFile(path, kMaxMeasurementFileBytes);
    if (!read.text) return Failed(read.error);
    return ParseMeasurement(*read.text);
}

double MeasurementReferenceDb(const Measurement& measurement) {
    double sum = 0.0;
    std::size_t n = 0;
    double all = 0.0;
    for (const MeasurementPoint& p : measurement.Points) {
        all += p.Db;
        if (p.Hz >= kMeasurementReferenceLowHz && p.Hz <= kMeasurementReferenceHighHz) {
            sum += p.Db;
            ++n;
        }
    }
    if (n > 0) return sum / static_cast<double>(n);
    if (measurement.Points.empty()) return 0.0;
    return all / static_cast<double>(measurement.Points.size());
}

std::optional<double> MeasurementDbAt(const Measurement& measurement, double hz) {
    const auto& pts = measurement.Points;
    if (pts.empty() || !(hz >= pts.front().Hz) || !(hz <= pts.back().Hz)) return std::nullopt;
    const auto above = std::upper_bound(
        pts.begin(), pts.end(), hz, [](double f, const MeasurementPoint& p) { return f < p.Hz; });
    if (above == pts.end()) return pts.back().Db;
    const MeasurementPoint& hi = *above;
    const MeasurementPoint& lo = *std::prev(above);
    const double t = std::log(hz / lo.Hz) / std::log(hi.Hz / lo.Hz);
    return lo.Db + t * (hi.Db - lo.Db);
}

}  // namespace vantrel
