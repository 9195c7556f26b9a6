#pragma once

// Number text and the scanning of filter-file lines, shared by the readers and writers of filter
// files. Internal to the model; callers use TuneExchange.h.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::eqfile {

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

// ---- numbers as text, never through the C locale ----

// Exported numbers: fixed decimals.
std::string Fixed(double value, int decimals);

// Numbers in messages: up to six significant digits, no trailing zeros.
std::string Short(double value);

// YAML numbers: the float's shortest exact text, always with a decimal point so every reader
// takes it as a real number.
std::string Real(float value);

// `text` on one line: line breaks become blanks.
std::string OneLine(std::string_view text);

// ---- reading lines ----

bool IsBlank(char c);
std::string_view Trim(std::string_view text);
// The lines of `text`, without a leading UTF-8 byte order mark.
std::vector<std::string_view> Lines(std::string_view text);
// The words of `text` between runs of blanks and tabs.
std::vector<std::string_view> Tokens(std::string_view text);
bool IsDigit(char c);
bool IsLetter(char c);
std::string Upper(std::string_view text);
// Equal but for the case of ASCII letters.
bool Same(std::string_view a, std::string_view b);

// A word of the file in a message: a few characters of it, not a whole damaged file.
std::string Shown(std::string_view word);

// A number as these files write it: optional sign, decimal point or comma, exponent, maybe a
// unit written onto it ("1000Hz", "-3dB"). Nothing for anything else, and for infinities and NaN.
std::optional<double> ReadNumber(std::string_view token);

struct Value {
    bool present = false;  // the keyword is there
    std::optional<double> number;
    std::string text;  // as written, for messages
};

// The value after keyword `key` ("Fc", "Gain", "Q"), or after "BW Oct".
Value KeywordValue(const std::vector<std::string_view>& tokens, std::string_view key);

}  // namespace vantrel::eqfile
