/*
 * Reads and edits INI files while keeping every byte of the lines it doesn't change. Parse splits
 * text into lines that keep their own endings, classifies each with MakeLine and files them
 * through AddLine into a preamble and sections. Case-folded indexes point to the first section and
 * first key of each name, and all lookups go through them. SetString edits or inserts single lines
 * so that Serialize writes everything else back unchanged. Values read are cut to a caller's
 * buffer size counted in UTF-16 units, numbers are parsed from their leading text, and the free
 * functions load, query or edit and save one file per call.
 */
#include "core/platform/IniFile.h"

#include "core/platform/FileText.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

namespace vantrel {

namespace {

// The UTF-8 byte-order mark: Parse records it and Serialize writes it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Strips one pair of matching single or double quotes; a lone quote or a mixed pair stays as it
// is.
std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

// ASCII-only lower-casing for case-insensitive names; bytes above 127 are compared as they are.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

// Decodes the UTF-8 sequence at s[i]; `length` gets its byte count. An invalid byte decodes to
// its own value with length 1, so every input makes progress.
char32_t DecodeAt(std::string_view s, std::size_t i, std::size_t& length) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char b0 = at(0);
    length = 1;
    if (b0 < 0x80u) return b0;
    const std::size_t left = s.size() - i;
    // Lead bytes C0 and C1 could only give overlong forms, so two-byte sequences start at C2.
    if (b0 >= 0xC2u && b0 <= 0xDFu && left >= 2 && IsContinuation(at(1))) {
        length = 2;
        return static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (at(1) & 0x3Fu));
    }
    if (b0 >= 0xE0u && b0 <= 0xEFu && left >= 3) {
        const unsigned char lo = b0 == 0xE0u ? 0xA0u : 0x80u;  // no overlong forms
        const unsigned char hi = b0 == 0xEDu ? 0x9Fu : 0xBFu;  // no surrogates
        if (at(1) >= lo && at(1) <= hi && IsContinuation(at(2))) {
            length = 3;
            return static_cast<char32_t>(((b0 & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) |
                                         (at(2) & 0x3Fu));
        }
    }
    // The bounds on the second byte keep four-byte sequences within U+10000 to U+10FFFF.
    if (b0 >= 0xF0u && b0 <= 0xF4u && left >= 4) {
        const unsigned char lo = b0 == 0xF0u ? 0x90u : 0x80u;
        const unsigned char hi = b0 == 0xF4u ? 0x8Fu : 0xBFu;
        if (at(1) >= lo && at(1) <= hi && IsContinuation(at(2)) && IsContinuation(at(3))) {
            length = 4;
            return static_cast<char32_t>(((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) |
                                         ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu));
        }
    }
    // A truncated or malformed sequence falls back to its lead byte alone.
    return b0;
}

enum class ReadOutcome { Ok, Missing, Unreadable };

ReadOutcome ReadWholeFile(const std::filesystem::path& file, std::string& out) {
    out.clear();
    // Non-blocking, so that a FIFO without a writer is refused below instead of hanging here.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file, or a path through something that isn't a folder, counts as Missing,
        // which LoadForEdit treats as an empty document; any other failure is Unreadable.
        return (errno == ENOENT || errno == ENOTDIR) ? ReadOutcome::Missing
                                                     : ReadOutcome::Unreadable;
    }
    struct stat st {};
    // Only regular files pass, and a size over kIniMaxFileBytes is refused before any reading.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kIniMaxFileBytes) {
        ::close(fd);
        return ReadOutcome::Unreadable;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadOutcome::Unreadable;
        }
        // The file may have grown since fstat.
        if (out.size() + static_cast<std::size_t>(n) > kIniMaxFileBytes) {
            ::close(fd);
            return ReadOutcome::Unreadable;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadOutcome::Ok;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string CutToBuffer(std::string_view text, std::size_t bufferChars) {
    // A size of 0 or 1 leaves room only for the terminator. Characters above U+FFFF take two units
    // and are never split: with bufferChars 3, "a" followed by one such character gives just "a".
    // Each invalid byte counts as one unit.
    if (bufferChars <= 1) return {};
    const std::size_t room = bufferChars - 1;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const char32_t c = DecodeAt(text, i, length);
        const std::size_t need = c > 0xFFFFu ? 2 : 1;
        if (units + need > room) break;
        units += need;
        i += length;
    }
    return std::string(text.substr(0, i));
}

// An invalid byte becomes the code unit of its own value, so stray Latin-1 bytes such as 0xE9 map
// to the same code point.
std::u16string Utf16FromStored(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const char32_t c = DecodeAt(text, i, length);
        if (c > 0xFFFFu) {
            const char32_t v = c - 0x10000u;
            out.push_back(static_cast<char16_t>(0xD800u + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00u + (v & 0x3FFu)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

// Reads leading blanks, an optional sign, then digits up to the first non-digit; no digits gives
// 0. Values out of range saturate: with a 64-bit long, "99999999999999999999" gives LONG_MAX.
long ParseIniLong(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const unsigned long limit =
        negative ? static_cast<unsigned long>(LONG_MAX) + 1u : static_cast<unsigned long>(LONG_MAX);
    unsigned long magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<unsigned long>(text[i] - '0');
        // The bound is tested in rearranged form so that magnitude * 10 + digit never wraps;
        // digits after an overflow are still consumed.
        if (overflow || magnitude > (limit - digit) / 10u) {
            overflow = true;
        } else {
            magnitude = magnitude * 10u + digit;
        }
    }
    if (overflow) return negative ? LONG_MIN : LONG_MAX;
    if (!negative) return static_cast<long>(magnitude);
    // The magnitude of LONG_MIN doesn't fit in long, so it can't be negated and is returned
    // directly.
    if (magnitude == static_cast<unsigned long>(LONG_MAX) + 1u) return LONG_MIN;
    return -static_cast<long>(magnitude);
}

std::optional<double> ParseLeadingReal(std::string_view text) {
    // strtod needs a terminated string and follows the process locale; strtod_l with a private
    // "C" locale keeps '.' the decimal point whatever the user's locale says.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string terminated(text);
    char* end = nullptr;
    const double value = cLocale != locale_t{} ? ::strtod_l(terminated.c_str(), &end, cLocale)
                                               : std::strtod(terminated.c_str(), &end);
    // Nothing only when no number starts the text: "2.5dB" gives 2.5, and strtod skips leading
    // blanks.
    if (end == terminated.c_str()) return std::nullopt;
    return value;
}

// The whole text must be one finite number with no blanks. A leading '+' is dropped first, so
// "+1.5" gives 1.5, while "1.5 " and "inf" give nothing.
std::optional<double> ParseWholeReal(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Text with no leading number reads as 0.0.
double ParseIniReal(std::string_view text) { return ParseLeadingReal(text).value_or(0.0); }

// Backslashes become slashes so that Windows-style stored paths work here; for example, "a\..\b"
// normalizes to "b".
std::filesystem::path PathFromStored(std::string_view stored) {
    std::string text(stored);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text.empty()) return {};
    return std::filesystem::path(text).lexically_normal();
}

// ---- IniDocument ----

IniDocument::Line IniDocument::MakeLine(std::string text, std::string ending) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    const std::string_view t = Trim(line.text);
    if (t.empty()) {
        line.kind = LineKind::Blank;
    } else if (t.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (t.front() == '[') {
        line.kind = LineKind::Section;
        std::string_view name = t.substr(1);
        name = name.substr(0, name.find(']'));
        line.name = std::string(Trim(name));
    } else if (const std::size_t eq = t.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = std::string(Trim(t.substr(0, eq)));
        line.value = std::string(Unquote(Trim(t.substr(eq + 1))));
    }
    return line;
}

void IniDocument::AddLine(Line line) {
    // A repeated section name keeps the index of its first occurrence, yet its lines still form a
    // section of their own that lookups never reach.
    if (line.kind == LineKind::Section) {
        m_sectionIndex.try_emplace(Fold(line.name), m_sections.size());
        m_sections.emplace_back();
        m_sections.back().lines.push_back(std::move(line));
        return;
    }
    // Lines before the first section go into the preamble, where no key can be found.
    if (m_sections.empty()) {
        m_preamble.push_back(std::move(line));
        return;
    }
    Section& section = m_sections.back();
    const std::size_t index = section.lines.size();
    // In the same way, only the first key of each name within a section is indexed.
    if (line.kind == LineKind::Key) section.keys.try_emplace(Fold(line.name), index);
    // A line without '=' is a key without a value to Windows: new keys go after it too.
    if (line.kind == LineKind::Key || line.kind == LineKind::Other) section.lastKey = index;
    section.lines.push_back(std::move(line));
}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    if (bytes.substr(0, kBom.size()) == kBom) {
        doc.m_bom = true;
        bytes.remove_prefix(kBom.size());
    }
    while (!bytes.empty()) {
        const std::size_t brk = bytes.find_first_of("\r\n");
        if (brk == std::string_view::npos) {
            doc.AddLine(MakeLine(std::string(bytes), {}));
            break;
        }
        // A "\r\n" pair is one ending, and a lone '\r' or '\n' is an ending of its own, so
        // "a\r\rb" gives the three lines "a", "" and "b".
        const std::size_t endLength =
            (bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n') ? 2 : 1;
        doc.AddLine(
            MakeLine(std::string(bytes.substr(0, brk)), std::string(bytes.substr(brk, endLength))));
        bytes.remove_prefix(brk + endLength);
    }
    return doc;
}

std::optional<IniDocument> IniDocument::Load(const std::filesystem::path& file) {
    std::string bytes;
    // Both a missing file and an unreadable one give nothing here.
    if (ReadWholeFile(file, bytes) != ReadOutcome::Ok) return std::nullopt;
    return Parse(bytes);
}

std::optional<IniDocument> IniDocument::LoadForEdit(const std::filesystem::path& file) {
    std::string bytes;
    switch (ReadWholeFile(file, bytes)) {
        case ReadOutcome::Ok:
            return Parse(bytes);
        case ReadOutcome::Missing:
            // A missing file edits as an empty document, so saving it creates the file.
            return IniDocument{};
        case ReadOutcome::Unreadable:
            break;
    }
    return std::nullopt;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view section) const {
    // Names match after trimming and ASCII case-folding.
    const auto it = m_sectionIndex.find(Fold(Trim(section)));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const IniDocument::Line* IniDocument::FindKeyLine(std::string_view section,
                                                  std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) return nullptr;
    const auto it = found->keys.find(Fold(Trim(key)));
    return it == found->keys.end() ? nullptr : &found->lines[it->second];
}

std::optional<std::string> IniDocument::FindValue(std::string_view section,
                                                  std::string_view key) const {
    const Line* line = FindKeyLine(section, key);
    if (line == nullptr) return std::nullopt;
    return line->value;
}

std::string IniDocument::GetString(std::string_view section, std::string_view key,
                                   std::string_view def, std::size_t bufferChars) const {
    const Line* line = FindKeyLine(section, key);
    // The default is cut to the buffer in the same way as a found value.
    return CutToBuffer(line != nullptr ? std::string_view(line->value) : def, bufferChars);
}

long IniDocument::GetInt(std::string_view section, std::string_view key, long def) const {
    const Line* line = FindKeyLine(section, key);
    if (line == nullptr) return def;
    // Numbers are read from the value as cut to kIniNumberBufferChars, so characters beyond that
    // limit are ignored.
    return ParseIniLong(CutToBuffer(line->value, kIniNumberBufferChars));
}

double IniDocument::GetReal(std::string_view section, std::string_view key, double def) const {
    const Line* line = FindKeyLine(section, key);
    if (line == nullptr) return def;
    return ParseIniReal(CutToBuffer(line->value, kIniNumberBufferChars));
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        // lines.front() is the section's own header line, put there by AddLine.
        const std::string& name = m_sections[i].lines.front().name;
        // Only the first section of each name is reachable.
        if (m_sectionIndex.at(Fold(name)) == i) names.push_back(name);
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Section* found = FindSection(section);
    if (found == nullptr) return names;
    for (std::size_t i = 0; i < found->lines.size(); ++i) {
        const Line& line = found->lines[i];
        // Keys with an empty name, from lines that start with '=', are left out.
        if (line.kind != LineKind::Key || line.name.empty()) continue;
        if (found->keys.at(Fold(line.name)) == i) names.push_back(line.name);
    }
    return names;
}

IniDocument::Line& IniDocument::LastLine() {
    // Requires the preamble or a section to exist; SetString checks this before calling.
    return m_sections.empty() ? m_preamble.back() : m_sections.back().lines.back();
}

bool IniDocument::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // Refuses names and values that would not read back as the same section and key: ']' ends a
    // section name, '=' ends a key, a leading ';' or '[' would make another kind of line, and a
    // line break would split the line.
    if (section.empty() || section.find(']') != std::string_view::npos || HasLineBreak(section)) {
        return false;
    }
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[' || HasLineBreak(key) || HasLineBreak(value)) {
        return false;
    }

    const auto sectionIt = m_sectionIndex.find(Fold(section));
    if (sectionIt == m_sectionIndex.end()) {
        // Only the last line of the file can lack a line end.
        if (!m_preamble.empty() || !m_sections.empty()) {
            Line& last = LastLine();
            if (last.ending.empty()) last.ending = kCrLf;
        }
        // A new section goes at the end of the file, with both its header and its key ending in
        // CRLF.
        AddLine(MakeLine("[" + std::string(section) + "]", std::string(kCrLf)));
        AddLine(MakeLine(std::string(key) + "=" + std::string(value), std::string(kCrLf)));
        return true;
    }

    Section& target = m_sections[sectionIt->second];
    const auto keyIt = target.keys.find(Fold(key));
    if (keyIt != target.keys.end()) {
        Line& line = target.lines[keyIt->second];
        // The stored name keeps its original spelling and case. The old spacing and quotes are
        // lost, and the line now ends in CRLF whatever the file used.
        line = MakeLine(line.name + "=" + std::string(value), std::string(kCrLf));
        return true;
    }
    // New keys go right after the section's last key or Other line, ahead of trailing blanks and
    // comments. Every indexed key sits at or before lastKey, so inserting at lastKey + 1 leaves
    // all stored indexes valid.
    const std::size_t at = target.lastKey + 1;
    // The line before the new key may be the last line of the file, which can lack an ending.
    if (target.lines[target.lastKey].ending.empty()) target.lines[target.lastKey].ending = kCrLf;
    target.lines.insert(target.lines.begin() + static_cast<std::ptrdiff_t>(at),
                        MakeLine(std::string(key) + "=" + std::string(value), std::string(kCrLf)));
    target.keys.emplace(Fold(key), at);
    target.lastKey = at;
    return true;
}

// Joining every line's text and ending gives back the parsed bytes exactly, as long as nothing has
// been set.
std::string IniDocument::Serialize() const {
    std::string out;
    if (m_bom) out += kBom;
    const auto append = [&out](const Line& line) {
        out += line.text;
        out += line.ending;
    };
    for (const Line& line : m_preamble) append(line);
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines) append(line);
    }
    return out;
}

bool IniDocument::SaveAtomic(const std::filesystem::path& file) const {
    return WriteFileAtomic(file, Serialize());
}

// ---- single operations ----

std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def, std::size_t bufferChars) {
    const std::optional<IniDocument> doc = IniDocument::Load(file);
    // A file that can't be loaded reads as the default, cut to the buffer like a found value.
    if (!doc) return CutToBuffer(def, bufferChars);
    return doc->GetString(section, key, def, bufferChars);
}

long ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                long def) {
    const std::optional<IniDocument> doc = IniDocument::Load(file);
    return doc ? doc->GetInt(section, key, def) : def;
}

double ReadIniReal(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, double def) {
    const std::optional<IniDocument> doc = IniDocument::Load(file);
    return doc ? doc->GetReal(section, key, def) : def;
}

bool WriteIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value) {
    std::optional<IniDocument> doc = IniDocument::LoadForEdit(file);
    // Nothing is written when the file is unreadable or a name or value is refused; the save
    // replaces the whole file in one step.
    return doc && doc->SetString(section, key, value) && doc->SaveAtomic(file);
}

}  // namespace vantrel
