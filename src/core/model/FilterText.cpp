/*
 * Text helpers shared by the filter file reader and writer. The writer formats numbers with Fixed,
 * Short and Real and titles with OneLine. The reader splits text with Lines, Trim and Tokens, and
 * finds a keyword's value with KeywordValue, which joins digit groups and passes the result to
 * ReadNumber. Comparisons are ASCII case-insensitive through Upper and Same. Lines, Trim and
 * Tokens return views into the caller's text, which must outlive them.
 */
#include "core/model/FilterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/model/TuneExchange.h"

namespace vantrel {

namespace eqfile {

namespace {

std::string Chars(double value, std::chars_format format, int precision) {
    char buffer[512];
    // A failed conversion gives "0". Example of the sign fix below: Fixed(-0.04, 1) is "-0.0",
    // which becomes "0.0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (result.ec != std::errc{}) return "0";
    std::string text(buffer, result.ptr);
    // No "-0" for a negative value that rounds to zero.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace

std::string Fixed(double value, int decimals) {
    return Chars(value, std::chars_format::fixed, decimals);
}

// Six significant digits: 20893.4 stays as it is, and 1234567 becomes "1.23457e+06".
std::string Short(double value) { return Chars(value, std::chars_format::general, 6); }

std::string Real(float value) {
    char buffer[64];
    // Produces the shortest text that reads back as the same float, and adding 0.0f turns -0.0f
    // into 0.0f. ".0" is added only to plain integers: 1000 gives "1000.0", while exponent forms,
    // inf and nan already contain '.', 'e' or 'n'.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0f);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

// '\n' is not blank because Lines splits on it; '\r' is blank, so CRLF line ends trim away.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    // Blank lines are kept so that indices match line numbers; a final newline adds no empty line,
    // and empty text gives no lines.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        // Runs of blanks count as one separator, and leading or trailing blanks make no empty
        // tokens.
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool Same(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// A word of the file in a message: a few characters of it, not a whole damaged file.
std::string Shown(std::string_view word) {
    // A longer word keeps 21 characters plus "...", 24 characters in all.
    return word.size() <= 24 ? std::string(word) : std::string(word.substr(0, 21)) + "...";
}

std::optional<double> ReadNumber(std::string_view token) {
    while (!token.empty() && IsLetter(token.back())) token.remove_suffix(1);
    std::string text(token);
    std::replace(text.begin(), text.end(), ',', '.');
    std::size_t start = 0;
    if (!text.empty() && text[0] == '+') start = 1;
    if (start == text.size() ||
        !(IsDigit(text[start]) || text[start] == '.' || (text[start] == '-' && start == 0))) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value);
    // The whole token must be the number, so "1.2.3" gives nothing.
    if (result.ptr != last) return std::nullopt;
    // Beyond a double: as large as a double can be (limited later like any large value), or 0.
    if (result.ec == std::errc::result_out_of_range) {
        const std::size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
        // "1e400" becomes 1e308, "-1e400" becomes -1e308, and "1e-400" becomes 0.
        value = tiny ? 0.0 : (text[start] == '-' ? -1e308 : 1e308);
    } else if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    // Rejects "-inf" and "-nan", which pass the first-character check.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

// "000", "500,5": a further digit group of a number written with spaces between the groups.
bool IsDigitGroup(std::string_view token) {
    // A group is exactly three digits, optionally followed by a separator and at least one digit:
    // "000" and "500,5" pass, while "5000" and "500," do not.
    if (token.size() < 3 || !IsDigit(token[0]) || !IsDigit(token[1]) || !IsDigit(token[2])) {
        return false;
    }
    if (token.size() == 3) return true;
    if (token[3] != '.' && token[3] != ',') return false;
    return token.size() > 4 &&
           std::all_of(token.begin() + 4, token.end(), [](char c) { return IsDigit(c); });
}

}  // namespace

// Looks for the first token equal to `key` in any case; `present` is set even when no value
// follows it. After BW, an "Oct" word is skipped.
Value KeywordValue(const std::vector<std::string_view>& tokens, std::string_view key) {
    Value value;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!Same(tokens[i], key)) continue;
        value.present = true;
        std::size_t j = i + 1;
        if (Same(key, "BW") && j < tokens.size() && Same(tokens[j], "Oct")) ++j;
        if (j >= tokens.size()) return value;
        value.text = std::string(tokens[j]);
        // "1 000,5": digit groups after a first group of one to three digits.
        std::string joined(tokens[j]);
        // Joining starts only after one to three digits and stops after a group with decimals: "1
        // 000,5" reads 1000.5, while "1000 500" reads 1000.
        bool open = joined.size() <= 3 &&
                    std::all_of(joined.begin(), joined.end(), [](char c) { return IsDigit(c); });
        while (open && j + 1 < tokens.size() && IsDigitGroup(tokens[j + 1])) {
            value.text += " ";
            value.text += tokens[j + 1];
            joined += tokens[j + 1];
            open = tokens[j + 1].size() == 3;
            ++j;
        }
        value.number = ReadNumber(joined);
        // value.text keeps the spaced form for messages, shortened by Shown.
        value.text = Shown(value.text);
        return value;
    }
    return value;
}

}  // namespace eqfile

std::string DecimalText(double value, int decimals) { return eqfile::Fixed(value, decimals); }

}  // namespace vantrel
