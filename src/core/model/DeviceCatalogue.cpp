/*
 * Turns an INI document into a catalogue. BaseInfo/DeviceNumber gives the entry count, and
 * sections Model1 to ModelN give the entries in that order. Both the text and the file entry
 * points go through CatalogueFromIni. The other functions look up an entry by model code and
 * derive an amplifier's channel count and mode from it.
 */
#include "core/model/DeviceCatalogue.h"

#include <string>
#include <utility>

#include "core/platform/IniFile.h"

namespace vantrel {
namespace {

DeviceCatalogue CatalogueFromIni(const IniDocument& ini) {
    DeviceCatalogue catalogue;
    // Only the low byte of the count is used.
    const auto count = static_cast<std::uint8_t>(ini.GetInt("BaseInfo", "DeviceNumber", 0));
    catalogue.Entries.reserve(count);
    for (int k = 1; k <= count; ++k) {
        const std::string section = "Model" + std::to_string(k);
        DeviceModelEntry entry;
        // Unsigned arithmetic: the stored number may be anything, and the code keeps 16 bits.
        const auto partNo = static_cast<unsigned long>(ini.GetInt(section, "PartNo", 0));
        // A PartNo of 5 gives model code 4. A missing or zero PartNo wraps to 0xFFFF.
        entry.ModelCode = static_cast<std::uint16_t>(partNo - 1u);
        entry.Name = ini.GetString(section, "Name", "", kIniDefaultBufferChars);
        entry.Channels = static_cast<std::uint8_t>(ini.GetInt(section, "Channle", 0));
        entry.Type = ini.GetString(section, "Type", "", kIniDefaultBufferChars);
        // Only the low 16 bits are kept, read as signed: 65535 gives -1.
        entry.Power =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(ini.GetInt(section, "Power", 0)));
        catalogue.Entries.push_back(std::move(entry));
    }
    return catalogue;
}

}  // namespace

DeviceCatalogue ParseDeviceCatalogue(std::string_view bytes) {
    return CatalogueFromIni(IniDocument::Parse(bytes));
}

std::optional<DeviceCatalogue> LoadDeviceCatalogue(const std::filesystem::path& file) {
    const std::optional<IniDocument> ini = IniDocument::Load(file);
    if (!ini) return std::nullopt;
    return CatalogueFromIni(*ini);
}

std::optional<std::size_t> FindCatalogueEntry(const DeviceCatalogue& catalogue,
                                              std::uint16_t modelCode) {
    for (std::size_t i = 0; i < catalogue.Entries.size(); ++i) {
        // With duplicate codes, the first entry in file order wins.
        if (catalogue.Entries[i].ModelCode == modelCode) return i;
    }
    return std::nullopt;
}

std::uint8_t EntryChannelNum(const DeviceModelEntry& entry) {
    switch (entry.Channels) {
        case 1:
        case 2:
        case 4:
        case 6:
            return entry.Channels;
        default:
            return 4;
    }
}

std::uint8_t EntryMode(const DeviceModelEntry& entry) {
    return entry.Type == kBassAmplifierType ? 2 : 0;
}

const DeviceModelEntry* ApplyCatalogueEntry(const DeviceCatalogue& catalogue,
                                            std::uint16_t modelCode, std::uint8_t& channelNum,
                                            std::uint8_t& mode) {
    if (catalogue.Entries.empty()) return nullptr;
    // A code that no entry has falls back to entry 0, which exists because the empty case returned
    // above.
    const DeviceModelEntry& entry =
        catalogue.Entries[FindCatalogueEntry(catalogue, modelCode).value_or(0)];
    channelNum = EntryChannelNum(entry);
    mode = EntryMode(entry);
    return &entry;
}

}  // namespace vantrel
