/*
 * Reads typed values out of an optional parsed profile document. Each read asks the document for a
 * key's text with a default, or takes that default when no file was loaded, then converts it.
 * Colours are three integer reads cut to 8 bits each, and the backgrounds are three fixed sections
 * read as a name plus a position.
 */
#include "ui/skin/SkinReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace vantrel {

namespace {

// Numbers are read as text into a 32-character buffer, texts into a 256-character one.
constexpr std::size_t kTextBufferChars = 256;

// Case folding covers ASCII letters only. The four-iterator std::equal is false when the lengths
// differ, so "ValLeft" matches "valleft" but not "ValLeft2".
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

}  // namespace

SkinReader::SkinReader(IniDocument document) : m_document(std::move(document)) {}

SkinReader SkinReader::Load(const std::filesystem::path& file) {
    std::optional<IniDocument> document = IniDocument::Load(file);
    // A failed load ends in the default-constructed reader, so HasFile is false and every read
    // gives its default.
    return document ? SkinReader(std::move(*document)) : SkinReader();
}

SkinReader SkinReader::LoadFromDataFolder(const std::filesystem::path& dataFolder) {
    return Load(dataFolder / PathFromStored(kSkinFilePath));
}

int SkinReader::ReadSkinInt(std::string_view section, std::string_view key) const {
    const std::string text = m_document
                                 ? m_document->GetString(section, key, "0", kIniNumberBufferChars)
                                 : std::string("0");
    // The clamp keeps the cast to int in range wherever long is wider than int; where the two are
    // the same width it changes nothing.
    return static_cast<int>(std::clamp<long>(ParseIniLong(text), INT_MIN, INT_MAX));
}

float SkinReader::ReadSkinFloat(std::string_view section, std::string_view key) const {
    // The default is fixed before the lookup, so a missing key in a loaded file and a missing file
    // both give the same text.
    const std::string_view def = SkinFloatDefault(key);
    const std::string text = m_document
                                 ? m_document->GetString(section, key, def, kIniNumberBufferChars)
                                 : std::string(def);
    return static_cast<float>(ParseIniReal(text));
}

QString SkinReader::ReadSkinString(std::string_view section, std::string_view key) const {
    if (!m_document) return {};
    return QString::fromStdString(m_document->GetString(section, key, "", kTextBufferChars));
}

QColor SkinReader::ReadSkinColor(std::string_view section, std::string_view redKey,
                                 std::string_view greenKey, std::string_view blueKey) const {
    return QColor(SkinColorComponent(ReadSkinInt(section, redKey)),
                  SkinColorComponent(ReadSkinInt(section, greenKey)),
                  SkinColorComponent(ReadSkinInt(section, blueKey)));
}

std::string_view SkinFloatDefault(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDefaults = {{
        {"ValLeft", "12.6"},
        {"ValTop", "-27.0"},
        {"ValRigth", "25119.0"},
        {"ValBottom", "9.0"},
    }};
    for (const auto& [name, value] : kDefaults) {
        if (SameName(name, key)) return value;
    }
    return "0.0";
}

// Masking keeps only the low byte: 300 gives 44 and -1 gives 255.
int SkinColorComponent(int value) { return value & 0xFF; }

SkinBackground ReadSkinBackground(const SkinReader& skin, std::string_view section) {
    SkinBackground background;
    background.fileName = skin.ReadSkinString(section, "FileName");
    background.left = skin.ReadSkinInt(section, "Left");
    background.top = skin.ReadSkinInt(section, "Top");
    return background;
}

SkinBackgrounds LoadSkinBackgrounds(const SkinReader& skin) {
    return {ReadSkinBackground(skin, "MainBkg"), ReadSkinBackground(skin, "EqBkg"),
            ReadSkinBackground(skin, "SpBkg")};
}

}  // namespace vantrel
