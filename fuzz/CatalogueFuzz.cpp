// Parses arbitrary bytes as a device catalogue, looks model codes up, and drives the device
// selection through every list choice and OK, checking that every answer stays in range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/model/DeviceCatalogue.h"
#include "core/model/DeviceSelection.h"

namespace {

// Traps rather than asserting, so a broken rule still ends the run as a crash the fuzzer records,
// even in builds where assert is compiled out.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool IsChannelNum(std::uint8_t n) { return n == 1 || n == 2 || n == 4 || n == 6; }

// The rules every dialog state must keep: one list name per filtered entry, filtered indices
// inside the catalogue, a list index that is either kNoListItem or inside the filtered list, and a
// selection and an OK answer exactly when an index is picked.
void CheckSelection(const vantrel::DeviceSelection& dialog) {
    const auto& entries = dialog.Catalogue().Entries;
    const auto& filtered = dialog.FilteredEntries();
    Check(dialog.ModelListNames().size() == filtered.size());
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        Check(filtered[i] < entries.size());
        // Strictly increasing, so duplicates fail too.
        Check(i == 0 || filtered[i - 1] < filtered[i]);  // catalogue order
    }
    const int model = dialog.ModelListIndex();
    Check(model == vantrel::kNoListItem ||
          (model >= 0 && static_cast<std::size_t>(model) < filtered.size()));
    Check(dialog.Selected().has_value() == (model != vantrel::kNoListItem));
    const std::optional<std::uint8_t> ok = dialog.Ok();
    Check(ok.has_value() == dialog.Selected().has_value());
    if (ok) {
        // OK must give a real catalogue index, never the cancel value.
        Check(*ok < entries.size() && *ok != vantrel::kDeviceSelectCancelled);
        Check(entries[*ok].Name == dialog.Selected()->Name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vantrel::DeviceCatalogue catalogue = vantrel::ParseDeviceCatalogue(bytes);
    Check(catalogue.Entries.size() <= vantrel::kMaxCatalogueEntries);

    for (const vantrel::DeviceModelEntry& entry : catalogue.Entries) {
        Check(IsChannelNum(vantrel::EntryChannelNum(entry)));
        Check(vantrel::EntryMode(entry) == 0 || vantrel::EntryMode(entry) == 2);
    }
    // The first two bytes, low byte first, become the model code: bytes 0x34 0x12 give 0x1234;
    // shorter input gives 0.
    const std::uint16_t code = size >= 2 ? static_cast<std::uint16_t>(data[0] | data[1] << 8) : 0;
    for (const std::uint16_t lookup : {code, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
        const std::optional<std::size_t> index = vantrel::FindCatalogueEntry(catalogue, lookup);
        Check(!index || catalogue.Entries[*index].ModelCode == lookup);
        // Both start at accepted values, so after the call they must still be accepted whether the
        // entry changed them or not.
        std::uint8_t channelNum = 4;
        std::uint8_t mode = 0;
        const vantrel::DeviceModelEntry* entry =
            vantrel::ApplyCatalogueEntry(catalogue, lookup, channelNum, mode);
        // An unknown code still yields some entry unless the catalogue is empty.
        Check((entry == nullptr) == catalogue.Entries.empty());
        Check(IsChannelNum(channelNum) && (mode == 0 || mode == 2));
    }

    vantrel::DeviceSelection dialog(catalogue, code);
    CheckSelection(dialog);
    // Every model, then every channel count under every type, with a model pick in between.
    for (int m = -1; m <= static_cast<int>(dialog.FilteredEntries().size()); ++m) {
        dialog.SelectModel(m);
        CheckSelection(dialog);
    }
    for (int t = -1; t <= static_cast<int>(vantrel::kTypeList.size()); ++t) {
        dialog.SelectType(t);
        CheckSelection(dialog);
        for (int c = -1; c <= static_cast<int>(vantrel::kChannelsList.size()); ++c) {
            dialog.SelectChannels(c);
            CheckSelection(dialog);
            // -1 when the filter leaves nothing, which must behave as no pick.
            const int last = static_cast<int>(dialog.FilteredEntries().size()) - 1;
            dialog.SelectModel(last);
            CheckSelection(dialog);
        }
    }
    Check(vantrel::DeviceSelection::Cancel() == vantrel::kDeviceSelectCancelled);
    return 0;
}
