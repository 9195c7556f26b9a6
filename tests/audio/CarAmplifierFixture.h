#pragma once

// The virtual amplifier playing the virtual sedan through the private PulseAudio server the test
// run starts (ctest fixture pulse_server), for the commands that play through it: output 2 later
// by 1.2 ms, so that the amplifier's own delay is part of what is measured, and the outputs marked
// as the car is built: FL Tweeter (its high-pass in the speaker, none in the amplifier), FL Woofer,
// RL Full, C Woofer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/PulseCheck.h"
#include "cli/CliMeasure.h"
#include "core/autoeq/Curve.h"
#include "core/model/DeviceImage.h"
#include "core/response/ExactResponse.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualCar.h"

namespace vantrel::test {

class CarAmplifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string problem = CheckPulseServer();
        ASSERT_TRUE(problem.empty()) << problem;
        sim::CarRead read = sim::LoadCar(VANTREL_SOURCE_DIR "/data/cars/sedan.ini");
        ASSERT_TRUE(read.Car) << read.Error;
        m_car = *read.Car;
        sim::SimOptions options;
        options.port = 0;
        m_amp = std::make_unique<sim::VirtualAmplifier>(options);
        ASSERT_TRUE(m_amp->Start());
        const auto at = static_cast<std::uint32_t>(kDeviceImageAddress + SetupImageOffset(0) +
                                                   DelayPairOffset(1) + kValueWordOffset);
        const std::uint32_t word = EncodeValueWord(1.2 * kDelayScale);
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
            static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
        m_amp->WriteMemory(at, bytes, 4);
        const std::uint8_t marks[4] = {2, 4, 9, 20};
        m_amp->WriteMemory(sim::kChannelAssignAddress, marks, 4);
        sim::SimAudioOptions audio;
        audio.Server = PulseServer();
        m_audio = std::make_unique<sim::SimAudio>(*m_amp, m_car, audio);
        std::string error;
        ASSERT_TRUE(m_audio->Start(&error)) << error;
        m_before = Memory();
    }

    void TearDown() override {
        if (m_audio) m_audio->Stop();
    }

    std::vector<std::uint8_t> Memory() const { return m_amp->ReadMemory(0, sim::kMemorySize); }

    // What a command needs to play through this amplifier and the test server.
    MeasureCommandContext Context(
        const std::atomic<bool>* cancel = nullptr,
        std::function<std::optional<bool>(const std::string&)> ask = {}) const {
        MeasureCommandContext context;
        context.host = "127.0.0.1";
        context.port = m_amp->Port();
        context.pulseServer = PulseServer();
        context.cancel = cancel;
        context.ask = std::move(ask);
        return context;
    }

    // The model of output k alone at `hz`: the amplifier's words and the car.
    Curve ModelOf(int k, const std::vector<double>& hz) const {
        const auto words =
            m_amp->ReadMemory(kDeviceImageAddress + SetupImageOffset(0), kSetupImageSize);
        const ExactChannel channel =
            DecodeExactChannel(ConstSetupImage(words.data(), kSetupImageSize), k);
        Curve model;
        for (const double f : hz) {
            const std::complex<double> h =
                ExactResponseAt(channel, f) *
                sim::SpeakerResponseAt(m_car.Outputs[static_cast<std::size_t>(k)], f);
            model.Hz.push_back(f);
            model.Db.push_back(20.0 * std::log10(std::abs(h) + 1e-12));
        }
        return model;
    }

    sim::VirtualCar m_car;
    std::unique_ptr<sim::VirtualAmplifier> m_amp;
    std::unique_ptr<sim::SimAudio> m_audio;
    std::vector<std::uint8_t> m_before;
};

}  // namespace vantrel::test
