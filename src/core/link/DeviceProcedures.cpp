/*
 * Drives the worker's amplifier procedures: the connect sequence, setup download and store, and
 * firmware checks and updates. A connect seeds the identity from the version record and identifies
 * the device. It then runs FirmwareChecks, which may ask the user, pick a catalogue entry and
 * flash both stages, and finally retries identify plus download before activating the active
 * setup. Downloads and stores exchange images with the shared WorkerState under its mutex. The
 * held image, unconfirmed ranges and an unanswered store image let a connect-time download tell a
 * real difference from a write whose answer was lost.
 */
#include "core/link/DeviceProcedures.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/link/FirmwareFiles.h"
#include "core/model/DeviceCatalogue.h"
#include "core/model/DeviceImage.h"
#include "core/model/SetupTransfer.h"

namespace vantrel {

namespace {

// Progress and result texts posted through PostText; the two offers below are the questions asked
// through AskYesNo.
constexpr const char* kTextLoading = "Loading setup data, please wait...";
constexpr const char* kTextCommFail = "Communication fail, please retry.";
constexpr const char* kTextGetOk = "Get setup data OK.";
constexpr const char* kTextGetFail = "Get setup data fail!";
constexpr const char* kTextSaveOk = "Save setup data OK.";
constexpr const char* kTextSaveFail = "Save setup data fail!";
constexpr const char* kTextUpdating = "Updating in progress, please wait...";
constexpr const char* kTextUpdateOk = "Firmare update success!";
constexpr const char* kTextUpdateFail = "Update fail!";
constexpr const char* kOfferLinkFail =
    "Adaptor link to amplifier fail, Please check connection between amplifier and adaptor. Or "
    "try updating amplifier firmware to fix.\n Press Yes to update firmware.";
constexpr const char* kOfferNewFirmware =
    "New firmware available, Update?\n Note: All setup will lost!";

// Amplifier memory the transfers use.
constexpr std::uint16_t kMcuImageAddress = 0;

// Per-call limits handed to the socket; whole-image and firmware transfers get far longer limits
// than the single-byte and channel-assignment transfers.
constexpr std::uint32_t kSmallReadTimeoutMs = 20000;
constexpr std::uint32_t kImageReadTimeoutMs = 150000;
constexpr std::uint32_t kSmallWriteTimeoutMs = 20000;
constexpr std::uint32_t kImageWriteTimeoutMs = 120000;
constexpr std::uint32_t kMcuWriteTimeoutMs = 200000;
constexpr std::uint32_t kConnectLoadSetupTimeoutMs = 5000;
constexpr std::uint32_t kStoreLoadSetupTimeoutMs = 10000;

// With 3 attempts and a 1000 ms pause, IdentifyAndDownload adds at most two pauses (2000 ms) to
// the transfer time.
constexpr int kDownloadAttempts = 3;
constexpr std::int64_t kAttemptPauseMs = 1000;
constexpr std::int64_t kDownloadFailPauseMs = 100;
// kStagePauseMs separates the DSP stage from the MCU stage; the two settle values reach
// RunUpdateStages as settleMs.
constexpr std::int64_t kStagePauseMs = 15000;
constexpr std::int64_t kConnectSettleMs = 15000;
constexpr std::int64_t kOnDemandSettleMs = 12000;
// Pause slices every wait into steps of this size; a 15000 ms pause becomes 300 sleeps, each
// preceded by a cancellation check.
constexpr std::int64_t kPauseStepMs = 50;

// Model codes above this take the line-3 firmware.
constexpr std::uint16_t kLastLine2ModelCode = 9;

// Both trailing identity bytes must equal the two family letters; one matching byte is not enough.
bool IsFamily(const std::array<std::uint8_t, 8>& identity, char first, char second) {
    return identity[6] == static_cast<std::uint8_t>(first) &&
           identity[7] == static_cast<std::uint8_t>(second);
}

// Decides between the E3 and E2 MCU images in RunUpdateStages.
bool IsBass(const DeviceModelEntry& entry) { return entry.Type == kBassAmplifierType; }

}  // namespace

// Only references are kept, so socket, state, sink, questions and clock must outlive this object;
// the data folder path alone is owned.
DeviceProcedures::DeviceProcedures(CDSPSocket& socket, WorkerState& state, WorkerSink& sink,
                                   WorkerQuestions& questions, Clock& clock,
                                   std::filesystem::path dataFolder)
    : m_socket(socket),
      m_state(state),
      m_sink(sink),
      m_questions(questions),
      m_clock(clock),
      m_dataFolder(std::move(dataFolder)) {}

// `lParam` is passed through unchanged with the text.
void DeviceProcedures::PostText(const std::string& text, std::intptr_t lParam) {
    WindowMessage message;
    message.message = UM_RESULT_TEXT;
    message.text = text;
    message.lParam = lParam;
    m_sink.PostToWindow(std::move(message));
}

// Sets only the message number.
void DeviceProcedures::PostPlain(std::uint32_t number) {
    WindowMessage message;
    message.message = number;
    m_sink.PostToWindow(std::move(message));
}

// Sets the shared flag before telling the window how long to hold input; ClearBusy resets the flag
// and posts nothing.
void DeviceProcedures::SetBusy(std::uint32_t limitMs) {
    m_state.busy = true;
    m_sink.PostToWindow(BusyMessage(limitMs));
}

// Ranges pile up, overlaps and duplicates included, until a successful download or store clears
// them.
void DeviceProcedures::Unconfirmed(std::size_t offset, std::size_t length) {
    m_unconfirmed.emplace_back(offset, length);
}

// Nothing held yet gives FirstContact. An image equal to an unanswered store gives Same, because
// that store evidently arrived. Otherwise, bytes inside unconfirmed ranges are ignored. Example:
// held and image differ only at byte 10, and range (8, 4) marks bytes 8..11, so the result is
// Same.
DownloadMatch DeviceProcedures::CompareWithHeld(const DeviceImage& image) const {
    if (!m_state.heldKnown) return DownloadMatch::FirstContact;
    if (m_unansweredStore && image == *m_unansweredStore) return DownloadMatch::Same;
    std::vector<bool> skip(kDeviceImageSize, false);
    for (const auto& [offset, length] : m_unconfirmed) {
        // Stops at the image end, so a range reaching past it marks only the bytes inside.
        for (std::size_t i = offset; i < offset + length && i < kDeviceImageSize; ++i) {
            skip[i] = true;
        }
    }
    for (std::size_t i = 0; i < kDeviceImageSize; ++i) {
        if (!skip[i] && image[i] != m_state.held[i]) return DownloadMatch::Differs;
    }
    return DownloadMatch::Same;
}

void DeviceProcedures::ClearBusy() { m_state.busy = false; }

// Short steps, so that a worker being stopped never sits out a long pause.
void DeviceProcedures::Pause(std::int64_t ms) {
    // Cancellation is checked before each step; a remainder smaller than a step is slept as is,
    // e.g. 120 ms sleeps 50, 50 and 20.
    while (ms > 0 && !m_socket.IsCancelled()) {
        const std::int64_t step = std::min(ms, kPauseStepMs);
        m_clock.SleepMs(step);
        ms -= step;
    }
}

// A catalogue that fails to load leaves the previous one in place.
void DeviceProcedures::ReloadCatalogue() {
    if (auto catalogue = LoadDeviceCatalogue(m_dataFolder / kCatalogueFile)) {
        m_state.catalogue = std::move(*catalogue);
    }
}

bool DeviceProcedures::ConnectSequence(const VersionRecord& version, int catalogueCount) {
    PostText(kTextLoading);
    // Bytes 0 and 1 come from the version record before Identify receives the whole identity
    // buffer.
    m_state.identity[0] = version[0];
    m_state.identity[1] = version[1];
    ReloadCatalogue();

    // The window holds input during identification only.
    SetBusy(kIdentifyTimeoutMs);
    const bool identified = m_socket.Identify(m_state.identity.data());
    ClearBusy();
    if (!identified) {
        m_state.connected = false;
        PostText(kTextCommFail);
        PostPlain(UM_COMM_FAIL);
        return false;
    }

    // A declined or failed update leaves nothing downloaded: the tool is not connected then,
    // whatever an earlier sequence left in the flag.
    if (FirmwareChecks(version, catalogueCount) == Checks::End) {
        m_state.connected = false;
        return false;
    }

    // Makes DownloadSetups reconcile against the held image and set the connected flag itself;
    // reset afterwards so a later plain reload does neither.
    m_connecting = true;
    // The flag is earned on the link as it is now; a drop meanwhile makes the sequence's result
    // stale.
    m_connectLink = m_state.linkGeneration;
    const bool downloaded = IdentifyAndDownload();
    m_connecting = false;
    if (!downloaded) {
        m_state.connected = false;
        return false;
    }
    // Activates the setup index the successful download just read.
    m_socket.LoadSetup(m_state.activeSetup, kConnectLoadSetupTimeoutMs);
    // Checked again after activation: true is returned with connected false when the link
    // generation moved meanwhile.
    m_state.connected = m_state.linkGeneration == m_connectLink;
    return true;
}

// Identify and download must both succeed within one attempt. Example: fail, fail, success costs
// two pauses of kAttemptPauseMs.
bool DeviceProcedures::IdentifyAndDownload() {
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        if (attempt > 0) Pause(kAttemptPauseMs);
        if (m_socket.Identify(m_state.identity.data()) && DownloadSetups()) return true;
    }
    return false;
}

bool DeviceProcedures::DownloadSetups() {
    std::string type;
    // The model comes from identity byte 1; a model missing from the catalogue leaves the type
    // empty and selects the E2 template.
    if (const auto index = FindCatalogueEntry(m_state.catalogue, m_state.identity[1])) {
        type = m_state.catalogue.Entries[*index].Type;
    }
    const auto memory = AssembleTemplateImage(
        FirmwarePairPath(m_dataFolder, type == kBassAmplifierType ? "E3" : "E2"));
    // The template must reach past the device image's end, or the copy below would read outside
    // it.
    if (!memory || memory->size() < kDeviceImageAddress + kDeviceImageSize) return false;

    // The template fills in whatever a failed read leaves.
    {
        std::lock_guard lock(m_state.mutex);
        // Active setup and current image start from the template, so a failed read leaves template
        // values instead of stale ones.
        m_state.activeSetup =
            static_cast<std::uint8_t>(ActiveSetupIndex((*memory)[kActiveSetupAddress]));
        std::copy_n(memory->begin() + kDeviceImageAddress, kDeviceImageSize,
                    m_state.current.begin());
    }

    SetBusy(kSmallReadTimeoutMs);
    bool ok = false;
    std::array<std::uint8_t, 6> assign{};
    std::uint8_t active = 0;
    std::uint8_t noiseKiller = 0;
    // Large, so kept off the stack of the worker thread.
    auto image = std::make_unique<DeviceImage>();
    // The reads follow a fixed order: assignment, active setup, noise killer, image. Each runs
    // only after the previous succeeded, so a failure keeps whatever the earlier reads stored.
    if (m_socket.ReadMemory(kChannelAssignAddress, static_cast<std::uint16_t>(assign.size()),
                            assign.data(), kSmallReadTimeoutMs)) {
        std::lock_guard lock(m_state.mutex);
        m_state.channelAssign = assign;
        ok = true;
    }
    if (ok) {
        ok = m_socket.ReadMemory(kActiveSetupAddress, 1, &active, kSmallReadTimeoutMs);
        // Setups are 0..3; any other byte would index past them.
        if (ok) {
            std::lock_guard lock(m_state.mutex);
            m_state.activeSetup = static_cast<std::uint8_t>(ActiveSetupIndex(active));
        }
    }
    if (ok) {
        ok = m_socket.ReadMemory(kNoiseKillerAddress, 1, &noiseKiller, kSmallReadTimeoutMs);
        if (ok) m_state.noiseKiller = noiseKiller;
    }
    if (ok) {
        ok = m_socket.ReadMemory(kDeviceImageAddress, static_cast<std::uint16_t>(kDeviceImageSize),
                                 image->data(), kImageReadTimeoutMs);
    }

    // On failure, stored and held stay untouched, and the busy flag is cleared before the pause
    // and the failure text.
    if (!ok) {
        ClearBusy();
        Pause(kDownloadFailPauseMs);
        PostText(kTextGetFail);
        return false;
    }

    {
        // The window copies the setups and the image under the same lock when it takes them over.
        std::lock_guard lock(m_state.mutex);
        // Worker setups are rebuilt from the image using the channel code in identity byte 0.
        DownloadConversion(*image, m_state.identity[0], m_state.setups);
        m_state.current = *image;
        m_state.stored = *image;
        // Only a connect sequence reconciles; a reload is the user asking for the amplifier's.
        m_state.lastMatch = m_connecting ? CompareWithHeld(*image) : DownloadMatch::FirstContact;
        // Replaced only after the comparison above, which needs the previous held image.
        m_state.held = *image;
        m_state.heldKnown = true;
        // The amplifier's content is now known byte for byte, so earlier doubts no longer apply.
        m_unconfirmed.clear();
        m_unansweredStore.reset();
    }
    ClearBusy();
    PostText(kTextGetOk);
    // A connect is complete once identified and downloaded: the window may send from the moment
    // it takes the setups over, for instance the tune it chose to keep.
    if (m_connecting) m_state.connected = m_state.linkGeneration == m_connectLink;
    // Posted after the connected flag is updated, so the window sees the final flag when it takes
    // the setups over.
    PostPlain(UM_SETUPS_LOADED);
    return true;
}

bool DeviceProcedures::StoreSetups(const SetupArray& window, std::uint8_t activate) {
    // Converted into the current image itself, under the lock, so that no window edit made
    // meanwhile is lost; what is sent is a private copy.
    auto image = std::make_unique<DeviceImage>();
    std::array<std::uint8_t, 6> assign{};
    {
        std::lock_guard lock(m_state.mutex);
        // The copy taken under this same lock is what gets sent, together with the channel
        // assignment read here.
        StoreConversion(window, m_state.setups, m_state.current, m_state.identity[0]);
        *image = m_state.current;
        assign = m_state.channelAssign;
    }
    const std::uint8_t noiseKiller = m_state.noiseKiller;

    SetBusy(kSmallWriteTimeoutMs);
    // A write counts only when the amplifier answers with a non-zero value.
    bool ok =
        m_socket.WriteMemory(kChannelAssignAddress, assign.data(),
                             static_cast<std::uint16_t>(assign.size()), kSmallWriteTimeoutMs) != 0;
    ok =
        ok && m_socket.WriteMemory(kNoiseKillerAddress, &noiseKiller, 1, kSmallWriteTimeoutMs) != 0;
    ok = ok && m_socket.WriteMemory(kDeviceImageAddress, image->data(),
                                    static_cast<std::uint16_t>(kDeviceImageSize),
                                    kImageWriteTimeoutMs) != 0;
    if (!ok) {
        // The image may have gone in before the answer was lost.
        if (m_socket.LastUnanswered()) m_unansweredStore = std::move(image);
        ClearBusy();
        PostText(kTextSaveFail);
        return false;
    }

    // Activation follows only after all three writes succeeded, and its outcome does not change
    // the result.
    m_socket.LoadSetup(activate, kStoreLoadSetupTimeoutMs);
    {
        // The stored image is what the amplifier now holds, even if the window edited the
        // current image while the store ran.
        std::lock_guard lock(m_state.mutex);
        m_state.stored = *image;
        m_state.held = *image;
        m_state.heldKnown = true;
    }
    // These are worker-only members, so they are cleared outside the state lock.
    m_unconfirmed.clear();
    m_unansweredStore.reset();
    ClearBusy();
    PostText(kTextSaveOk);
    return true;
}

std::optional<std::size_t> DeviceProcedures::SelectDevice(std::uint16_t presetModelCode) {
    // Stored before asking, so even a cancelled selection leaves this preset for
    // FirstEntryModelCode and channel code 3.
    m_presetModelCode = presetModelCode;
    const auto chosen = m_questions.SelectDevice(m_state.catalogue, m_presetModelCode);
    // An index outside our own catalogue names no model: as good as Cancel.
    if (!chosen || *chosen >= m_state.catalogue.Entries.size()) return std::nullopt;
    return *chosen;
}

std::uint16_t DeviceProcedures::FirstEntryModelCode() const {
    return m_state.catalogue.Entries.empty() ? m_presetModelCode
                                             : m_state.catalogue.Entries.front().ModelCode;
}

// Three checks run in order. Any declined question, cancelled selection or failed update returns
// End; everything else, successful updates included, returns GoOn. `d` refers to the shared
// identity.
DeviceProcedures::Checks DeviceProcedures::FirmwareChecks(const VersionRecord& version,
                                                          int catalogueCount) {
    const auto& d = m_state.identity;
    const auto& v = version;

    // Channel code 0 in the GM family offers an update after a failed adaptor link.
    if (d[0] == 0 && IsFamily(d, 'G', 'M')) {
        if (!m_questions.AskYesNo(kOfferLinkFail)) return Checks::End;
        const auto index = SelectDevice(FirstEntryModelCode());
        if (!index) return Checks::End;
        if (!UpdateFirmware(version, *index, kConnectSettleMs)) return Checks::End;
    }

    // Every GM device gets the offer; after Yes, only channel codes 1..4 lead to a selection and
    // update, and other codes go on without one.
    if (IsFamily(d, 'G', 'M')) {
        if (!m_questions.AskYesNo(kOfferNewFirmware)) return Checks::End;
        if (d[0] >= 1 && d[0] <= 4) {
            // Channel codes 1..4 suggest a model; code 3 keeps the last preselection.
            static constexpr std::uint16_t kPresetForChannels[] = {4, 0, 0, 1};
            // Example: code 1 reads table slot 0 and preselects 4; code 4 reads slot 3 and
            // preselects 1; code 3 skips its slot and reuses the last preselection.
            const std::uint16_t preset =
                d[0] == 3 ? m_presetModelCode : kPresetForChannels[d[0] - 1];
            const auto index = SelectDevice(preset);
            if (!index) return Checks::End;
            if (!UpdateFirmware(version, *index, kConnectSettleMs)) return Checks::End;
        }
    }

    if (IsFamily(d, 'Q', 'V')) {
        // Pairs compare as high byte then low byte. Version (2,5) against identity (2,4) in bytes
        // 2..3 sets belowLine2. betweenLines needs d[2] strictly between v[2] and v[8], and
        // belowLine3 needs d[2] equal to v[8] with d[3] below v[9]. Bytes 4..5 compare the same
        // way for dspBelow.
        const bool belowLine2 = v[2] > d[2] || (v[2] == d[2] && v[3] > d[3]);
        const bool betweenLines = v[2] < d[2] && d[2] < v[8];
        const bool belowLine3 = d[2] == v[8] && d[3] < v[9];
        const bool dspBelow = v[4] > d[4] || (v[4] == d[4] && v[5] > d[5]);
        if (belowLine2 || betweenLines || belowLine3 || dspBelow) {
            if (!m_questions.AskYesNo(kOfferNewFirmware)) return Checks::End;
            const std::uint16_t preset =
                d[1] > catalogueCount ? static_cast<std::uint16_t>(catalogueCount) : d[1];
            const auto index = SelectDevice(preset);
            if (!index) return Checks::End;
            if (!UpdateFirmware(version, *index, kConnectSettleMs)) return Checks::End;
        }
    }
    return Checks::GoOn;
}

bool DeviceProcedures::UpdateFirmware(const VersionRecord& version, std::size_t entryIndex,
                                      std::int64_t settleMs) {
    PostText(kTextUpdating);
    // Half an update must not be interrupted from the window.
    SetBusy(0);
    // Busy is cleared on both outcomes, before the result text.
    if (!RunUpdateStages(version, entryIndex, settleMs)) {
        ClearBusy();
        PostText(kTextUpdateFail);
        return false;
    }
    ClearBusy();
    PostText(kTextUpdateOk);
    return true;
}

bool DeviceProcedures::RunUpdateStages(const VersionRecord& version, std::size_t entryIndex,
                                       std::int64_t settleMs) {
    // The entry is copied, so a catalogue reload during the stages cannot change it.
    if (entryIndex >= m_state.catalogue.Entries.size()) return false;
    const DeviceModelEntry entry = m_state.catalogue.Entries[entryIndex];
    // Example: model code 9 takes D2 and version bytes 2..3; code 10 takes D3 and bytes 8..9.
    const bool line2 = entry.ModelCode <= kLastLine2ModelCode;

    const auto dsp =
        AssembleFirmwareImage(FirmwarePairPath(m_dataFolder, line2 ? "D2" : "D3"), kDspImageLimit);
    // The DSP image is capped at kDspImageLimit, so its size fits the 16-bit length.
    if (!dsp || !m_socket.WriteFirmware(dsp->data(), static_cast<std::uint16_t>(dsp->size()))) {
        return false;
    }
    Pause(kStagePauseMs);

    // The cap kMcuImageLimit keeps the size within the 16-bit length passed below.
    auto mcu = AssembleFirmwareImage(FirmwarePairPath(m_dataFolder, IsBass(entry) ? "E3" : "E2"),
                                     kMcuImageLimit);
    // An image without room for the identity block is not one the amplifier can run.
    if (!mcu || mcu->size() < kIdentityBlockAddress + kIdentityBlockSize) return false;
    std::uint8_t* block = mcu->data() + kIdentityBlockAddress;
    // Patched in the image before sending: channel count, low byte of the model code, the chosen
    // line's version pair, then version bytes 4..7 copied unchanged.
    block[0] = entry.Channels;
    block[1] = static_cast<std::uint8_t>(entry.ModelCode & 0xFF);
    block[2] = line2 ? version[2] : version[8];
    block[3] = line2 ? version[3] : version[9];
    block[4] = version[4];
    block[5] = version[5];
    block[6] = version[6];
    block[7] = version[7];
    // A zero answer counts as failure here, as in StoreSetups.
    if (m_socket.WriteMemory(kMcuImageAddress, mcu->data(), static_cast<std::uint16_t>(mcu->size()),
                             kMcuWriteTimeoutMs) == 0) {
        return false;
    }

    // The settle pause follows the completion notice and ends early on cancellation.
    m_socket.UpdateDone();
    Pause(settleMs);
    return true;
}

// Unlike a connect, no firmware checks run. The download afterwards is a plain reload, so it
// neither reconciles nor sets the connected flag.
void DeviceProcedures::UpdateOnDemand(const VersionRecord& version) {
    m_state.identity[0] = version[0];
    m_state.identity[1] = version[1];
    ReloadCatalogue();
    if (!m_questions.AskYesNo(kOfferNewFirmware)) return;
    const auto index = SelectDevice(FirstEntryModelCode());
    if (!index) return;
    if (!UpdateFirmware(version, *index, kOnDemandSettleMs)) return;
    // Activation is sent only after a successful download; failures report only through texts
    // already posted.
    if (IdentifyAndDownload()) {
        m_socket.LoadSetup(m_state.activeSetup, kConnectLoadSetupTimeoutMs);
    }
}

}  // namespace vantrel
