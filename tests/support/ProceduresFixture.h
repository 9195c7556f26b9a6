#pragma once

// The bench of the device procedure tests: the procedures on a socket to a virtual amplifier with
// a fake clock, a recording sink, scripted answers, and a data folder with templates and firmware.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/link/DeviceProcedures.h"
#include "core/link/FirmwareFiles.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualTemplate.h"
#include "support/FakeClock.h"
#include "support/Hex.h"
#include "support/ScriptedPeer.h"
#include "support/TemplateFolder.h"

namespace vantrel::proctest {

namespace fs = std::filesystem;
using sim::Fault;
using sim::VirtualAmplifier;
using test::Hex;

inline constexpr const char* kLoading = "Loading setup data, please wait...";
inline constexpr const char* kCommFail = "Communication fail, please retry.";
inline constexpr const char* kGetOk = "Get setup data OK.";
inline constexpr const char* kGetFail = "Get setup data fail!";
inline constexpr const char* kSaveOk = "Save setup data OK.";
inline constexpr const char* kSaveFail = "Save setup data fail!";
inline constexpr const char* kUpdating = "Updating in progress, please wait...";
inline constexpr const char* kUpdateOk = "Firmare update success!";
inline constexpr const char* kUpdateFail = "Update fail!";
inline constexpr const char* kOfferLink =
    "Adaptor link to amplifier fail, Please check connection between amplifier and adaptor. Or "
    "try updating amplifier firmware to fix.\n Press Yes to update firmware.";
inline constexpr const char* kOfferNew =
    "New firmware available, Update?\n Note: All setup will lost!";

// Entry 0 has model code 1, entry 1 code 3 (the virtual amplifier's), entry 2 is a bass model
// with code 11.
inline constexpr const char* kCatalogue =
    "[BaseInfo]\nDeviceNumber=3\n"
    "[Model1]\nPartNo=2\nName=Two\nChannle=2\nType=ClassD\nPower=100\n"
    "[Model2]\nPartNo=4\nName=Four\nChannle=4\nType=ClassAB\nPower=60\n"
    "[Model3]\nPartNo=12\nName=Bass\nChannle=1\nType=ClassD Bass\nPower=500\n";

// Lines 1.5 and 2.0, DSP 1.0: the virtual amplifier (4, 3, 1.5, 1.0, "QV") needs no update.
inline constexpr VersionRecord kVersion = {4, 0, 1, 5, 1, 0, 'Q', 'V', 2, 0};

class RecordingSink final : public WorkerSink {
public:
    void PostToWindow(WindowMessage message) override {
        if (onPost) onPost(message);
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    // Runs on the worker's side as each message is posted.
    std::function<void(const WindowMessage&)> onPost;
    // Message numbers, with each text in place of UM_RESULT_TEXT.
    std::vector<std::string> Log() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& m : m_messages) {
            if (m.message == UM_RESULT_TEXT) {
                out.push_back(
                    m.lParam == 0 ? m.text : m.text + " (lParam " + std::to_string(m.lParam) + ")");
            } else {
                out.push_back(m.message == UM_BUSY            ? "UM_BUSY"
                              : m.message == UM_SETUPS_LOADED ? "UM_SETUPS_LOADED"
                              : m.message == UM_COMM_FAIL     ? "UM_COMM_FAIL"
                                                              : std::to_string(m.message));
            }
        }
        return out;
    }
    std::vector<std::string> Texts() const {
        auto log = Log();
        log.erase(std::remove_if(log.begin(), log.end(),
                                 [](const std::string& s) { return s.rfind("UM_", 0) == 0; }),
                  log.end());
        return log;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<WindowMessage> m_messages;
};

// Answers offers from a script (No once it runs out) and the device selection with `selection`.
class ScriptedQuestions final : public WorkerQuestions {
public:
    bool AskYesNo(const std::string& text) override {
        asked.push_back(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::uint8_t> SelectDevice(const DeviceCatalogue& catalogue,
                                             std::uint16_t presetModelCode) override {
        presets.push_back(presetModelCode);
        catalogueSizes.push_back(catalogue.Entries.size());
        return selection;
    }

    std::deque<bool> answers;
    std::optional<std::uint8_t> selection;
    std::vector<std::string> asked;
    std::vector<std::uint16_t> presets;
    std::vector<std::size_t> catalogueSizes;
};

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    }
    return out;
}

using test::TemplateMemory;

inline std::int64_t SumOfSleeps(const test::FakeClock& clock) {
    const auto& sleeps = clock.Sleeps();
    return std::accumulate(sleeps.begin(), sleeps.end(), std::int64_t{0});
}

class Procedures : public ::testing::Test {
protected:
    // Each reading of the clock moves it on by 100 ms: a wait for a time-out ends after some tens
    // of turns of the 5 ms poll loop, while an answer from the amplifier's thread still has a
    // tenth of a second of real time or more to arrive on a loaded machine.
    Procedures() : clock(100), socket(clock) {
        sim::SimOptions options;
        options.port = 0;
        options.verbose = true;  // the logger lets a test arm a fault between two requests
        amp = std::make_unique<VirtualAmplifier>(options);
        amp->SetLogger([this](const std::string&) { OnRequestLogged(); });
        EXPECT_TRUE(amp->Start());
        socket.SetAdaptor("127.0.0.1", amp->Port());
        socket.SetPollIntervalMs(5);

        WriteTemplate("E2", TemplateMemory(3));
        WriteTemplate("E3", TemplateMemory(11));
        WriteFirmware("D2", Pattern(6000, 2), 4000);
        WriteFirmware("D3", Pattern(5000, 3), 1000);
    }
    ~Procedures() override {
        amp->Stop();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void WriteTemplate(const std::string& name, const std::vector<std::uint8_t>& memory) {
        test::WriteTemplate(folder, name, memory);
    }
    void WriteFirmware(const std::string& name, const std::vector<std::uint8_t>& image,
                       std::size_t split) {
        test::WriteFirmware(folder, name, image, split);
    }

    // Gives the next request of `command` `fault`, once `count` requests of it have been served.
    void ArmAfter(std::uint8_t command, long count, Fault fault) {
        std::lock_guard lock(m_armMutex);
        m_arm = Arm{command, count, fault};
    }

    std::vector<std::uint8_t> SimImage() const {
        return amp->ReadMemory(kDeviceImageAddress, kDeviceImageSize);
    }
    std::string Commands(std::size_t from = 0) const {
        std::vector<std::uint8_t> out;
        const auto requests = amp->Requests();
        for (std::size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].command);
        return Hex(out);
    }
    DeviceImage Current() const {
        std::lock_guard lock(state.mutex);
        return state.current;
    }
    DeviceImage Stored() const {
        std::lock_guard lock(state.mutex);
        return state.stored;
    }
    void FillStored(std::uint8_t value) {
        std::lock_guard lock(state.mutex);
        state.stored.fill(value);
    }
    void SetSimByte(std::uint32_t address, std::uint8_t value) {
        amp->WriteMemory(address, &value, 1);
    }
    void Identify() { ASSERT_TRUE(socket.Identify(state.identity.data())); }

    test::FakeClock clock;
    std::unique_ptr<VirtualAmplifier> amp;
    CDSPSocket socket;
    WorkerState state;
    RecordingSink sink;
    ScriptedQuestions questions;
    fs::path folder = test::MakeDataFolder(kCatalogue);
    DeviceProcedures proc{socket, state, sink, questions, clock, folder};

private:
    // The logger runs after a request was handled and before its reply goes out, so a fault
    // armed here meets the client's next request.
    void OnRequestLogged() {
        std::lock_guard lock(m_armMutex);
        if (!m_arm) return;
        const auto requests = amp->Requests();
        const auto served = std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
            return r.command == m_arm->command;
        });
        if (served >= m_arm->count) {
            amp->InjectFault(m_arm->command, m_arm->fault, 1);
            m_arm.reset();
        }
    }

    struct Arm {
        std::uint8_t command;
        long count;
        Fault fault;
    };
    std::mutex m_armMutex;
    std::optional<Arm> m_arm;
};

inline bool SameBytes(const DeviceImage& image, const std::vector<std::uint8_t>& bytes) {
    return bytes.size() == image.size() && std::equal(image.begin(), image.end(), bytes.begin());
}

}  // namespace vantrel::proctest
