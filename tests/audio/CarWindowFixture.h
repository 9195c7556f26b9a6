#pragma once

// The real window online against the virtual amplifier that plays the virtual sedan through the
// private PulseAudio server the test run starts (ctest fixture pulse_server): its speakers marked
// and crossed over as an installer would have them.

#include <gtest/gtest.h>

#include <QWidget>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/SedanTune.h"
#include "sim/SimAudio.h"
#include "sim/VirtualCar.h"
#include "support/LiveWindowFixture.h"

namespace vantrel::test {

inline std::string PulseServerOfTheRun() {
    const char* server = std::getenv("PULSE_SERVER");
    return server != nullptr ? server : "";
}

// With VANTREL_SCREENSHOT_DIR set, `widget` is saved there as the README shows it.
inline void Screenshot(QWidget& widget, const char* name) {
    const char* dir = std::getenv("VANTREL_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    EXPECT_TRUE(widget.grab().save(QString::fromLocal8Bit(dir) + "/" + name)) << name;
}

class CarWindowTest : public LiveWindowTest {
protected:
    void SetUp() override {
        LiveWindowTest::SetUp();
        ASSERT_FALSE(PulseServerOfTheRun().empty())
            << "PULSE_SERVER is not set: run through ctest, whose fixture pulse_server starts the "
               "private PulseAudio server (tests/audio/PulseServer.sh)";
        sim::CarRead read = sim::LoadCar(VANTREL_SOURCE_DIR "/data/cars/sedan.ini");
        ASSERT_TRUE(read.Car) << read.Error;
        m_car = *read.Car;
        m_tune = [](ParameterModel& model) {
            model.MarkIndex = {2, 4, 9, 20, 0, 0};  // FL Tweeter, FL Woofer, RL Full, C Woofer
            CrossOverTheSedan(model.Setups[0]);
            for (ChannelRecord& c : model.Setups[0].Channels) {
                c.DelayOn = 0;
                c.DelayTime = 0.0f;
            }
        };
        StartAmplifier(4, 3, m_tune);
        for (std::uint8_t c = 0; c < 4; ++c) {
            const std::uint8_t mark = std::array<std::uint8_t, 4>{2, 4, 9, 20}[c];
            amp->WriteMemory(sim::kChannelAssignAddress + c, &mark, 1);
        }
        sim::SimAudioOptions audio;
        audio.Server = PulseServerOfTheRun();
        m_audio = std::make_unique<sim::SimAudio>(*amp, m_car, audio);
        std::string error;
        ASSERT_TRUE(m_audio->Start(&error)) << error;
        ASSERT_NO_FATAL_FAILURE(ShowWindowOnline());
    }

    void TearDown() override {
        if (m_audio) m_audio->Stop();
        LiveWindowTest::TearDown();
    }

    // The amplifier's memory of setup 1 as it is now.
    std::vector<std::uint8_t> AmplifierSetup() const {
        return amp->ReadMemory(sim::kParamImageAddress + SetupImageOffset(0), kSetupImageSize);
    }

    sim::VirtualCar m_car;
    std::unique_ptr<sim::SimAudio> m_audio;
};

}  // namespace vantrel::test
