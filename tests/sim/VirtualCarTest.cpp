// The virtual car without a sound server: the car file, the amplifier's DSP from its words and the
// rendering at the microphone against the closed form of the same model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <vector>

#include "core/model/DeviceImage.h"
#include "sim/AmpDsp.h"
#include "sim/CarRenderer.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualCar.h"

namespace vantrel::sim {
namespace {

// Comments start with ';', also after a value. Output2 and Output4 are absent, and the OFF filter
// in Output3 is dropped when read.
constexpr const char* kCar = R"(; comment
[Car]
Name=Test car
NoiseDb=-200
LatencyMs=2.5      ; amplifier

[Output1]
Speaker=FL Tweeter
Distance=95
Gain=-12
Filter1=ON HP Fc 1800 Hz
Filter2=ON PK Fc 3200 Hz Gain 5 dB Q 3
Reflection1=Delay 1.1 ms Gain -9 dB

[Output3]
Speaker=Sub
Distance=240
Gain=-6
Filter1=ON LP Fc 180 Hz
Filter2=ON LS Fc 60 Hz Gain 4 dB
Filter3=OFF PK Fc 100 Hz Gain 9 dB Q 2
Filter4=ON NO Fc 1400 Hz Q 5
)";

// One DFT bin at any frequency over the whole buffer. For an impulse response that has died out
// within the buffer, this is its frequency response.
std::complex<double> Dft(const std::vector<double>& x, double hz) {
    std::complex<double> sum;
    for (std::size_t n = 0; n < x.size(); ++n) {
        sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) /
                                          kCarSampleRate);
    }
    return sum;
}

TEST(VirtualCarTest, ReadsTheCarFile) {
    const CarRead read = ParseCar(kCar);
    ASSERT_TRUE(read.Car) << read.Error;
    const VirtualCar& car = *read.Car;
    EXPECT_EQ(car.Name, "Test car");
    EXPECT_DOUBLE_EQ(car.LatencyMs, 2.5);
    EXPECT_TRUE(car.Outputs[0].Present);
    EXPECT_FALSE(car.Outputs[1].Present);
    EXPECT_EQ(car.Outputs[0].Name, "FL Tweeter");
    EXPECT_EQ(car.Outputs[0].Filters.size(), 2u);
    // Outputs are indexed from 0, so Output3 is index 2; it keeps three of its four filters.
    EXPECT_EQ(car.Outputs[2].Filters.size(), 3u);  // the OFF filter is none
    ASSERT_EQ(car.Outputs[0].Reflections.size(), 1u);
    EXPECT_DOUBLE_EQ(car.Outputs[0].Reflections[0].GainDb, -9.0);
    // The speaker delay is its Distance divided by 34: 95 / 34 ≈ 2.794 ms.
    EXPECT_NEAR(car.Outputs[0].DelayMs(), 95.0 / 34.0, 1e-12);
}

TEST(VirtualCarTest, TheShippedCarsRead) {
    int cars = 0;
    // Every file shipped in data/cars must load with a name and at least three present speakers,
    // and there must be at least two such files.
    for (const auto& entry : std::filesystem::directory_iterator(VANTREL_SOURCE_DIR "/data/cars")) {
        const CarRead read = LoadCar(entry.path());
        ASSERT_TRUE(read.Car) << read.Error;
        EXPECT_FALSE(read.Car->Name.empty()) << entry.path();
        const auto& outputs = read.Car->Outputs;
        EXPECT_GE(std::count_if(outputs.begin(), outputs.end(),
                                [](const CarSpeaker& s) { return s.Present; }),
                  3)
            << entry.path();
        ++cars;
    }
    EXPECT_GE(cars, 2);
}

TEST(VirtualCarTest, CookbookFiltersMeetTheirClosedForm) {
    struct Case {
        const char* line;
        double hz;
        double db;
    } const cases[] = {
        {"ON PK Fc 1000 Hz Gain 6 dB Q 2", 1000.0, 6.0}, {"ON LS Fc 100 Hz Gain -4 dB", 20.0, -4.0},
        {"ON HS Fc 5000 Hz Gain 3 dB", 20000.0, 3.0},    {"ON HP Fc 1000 Hz", 1000.0, -3.0103},
        {"ON LP Fc 1000 Hz", 1000.0, -3.0103},           {"ON HPQ Fc 500 Hz Q 2", 500.0, 6.0206},
        {"ON LPQ Fc 500 Hz Q 0.5", 500.0, -6.0206},      {"ON NO Fc 1000 Hz", 1000.0, -300.0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto filters = ParseApoFilter(c.line, error);
        ASSERT_TRUE(filters && filters->size() == 1) << c.line << ": " << error;
        CarSpeaker speaker;
        speaker.Filters = *filters;
        // The 1e-15 floor keeps the notch's zero finite at about −300 dB; the 100 dB tolerance
        // lets any deep null pass.
        const double db = 20.0 * std::log10(std::abs(SpeakerResponseAt(speaker, c.hz)) + 1e-15);
        EXPECT_NEAR(db, c.db, c.db < -200 ? 100.0 : 0.05) << c.line;
    }
}

TEST(VirtualCarTest, RefusesBadFilesWithTheLine) {
    struct Case {
        const char* text;
        const char* says;
    } const cases[] = {
        {"", "no [Car]"},
        {"[Car]\nNoiseDb=loud\n", "line 2: NoiseDb"},
        {"[Car]\n[Output7]\n", "line 2: unknown section"},
        {"[Car]\n[Output1]\nFilter1=ON XX Fc 100 Hz\n", "line 3: unknown filter type"},
        {"[Car]\n[Output1]\nFilter1=ON PK Fc 100 Hz Q 1\n", "line 3: PK needs Gain"},
        {"[Car]\n[Output1]\nFilter1=ON HP Fc 30000 Hz\n", "line 3: Fc"},
        {"[Car]\n[Output1]\nReflection1=Delay -1 ms Gain -3 dB\n", "line 3: expected 'Delay"},
        {"Name=x\n", "line 1: a key before"},
        {"[Car]\nLatencyMs=1e400\n", "line 2: LatencyMs"},
        {"[Car]\n[Output1]\nDistance=1e9\n", "line 3: Distance"},
    };
    for (const Case& c : cases) {
        const CarRead read = ParseCar(c.text);
        EXPECT_FALSE(read.Car) << c.text;
        EXPECT_NE(read.Error.find(c.says), std::string::npos) << c.text << " -> " << read.Error;
    }
}

// An impulse through the amplifier's DSP (with a delay and a muted output) and the car equals the
// product of the exact amplifier response and the speaker's closed form, delay included.
TEST(VirtualCarTest, RenderingMatchesTheModel) {
    const CarRead read = ParseCar(kCar);
    ASSERT_TRUE(read.Car) << read.Error;
    // The virtual amplifier's own start image, so every control and enable word is real.
    const VirtualAmplifier amplifier;
    DeviceImage image{};
    const auto words = amplifier.ReadMemory(kDeviceImageAddress, kDeviceImageSize);
    std::copy(words.begin(), words.end(), image.begin());
    auto setup = SetupImageOf(image, 0);
    ASSERT_TRUE(setup);
    // Output 1 delayed 1.3 ms and at half, output 3 muted (it has a speaker), 2 and 4 have none.
    WriteValue(image, SetupImageOffset(0) + DelayPairOffset(0), 1.3 * kDelayScale);
    WriteValue(image, SetupImageOffset(0) + OutputGainOffset(0), kUnitScale * 0.5);
    WriteValue(image, SetupImageOffset(0) + OutputGainOffset(2), 0.0);
    AmpDsp dsp;
    dsp.Update(*setup);
    CarRenderer renderer(*read.Car);

    // An 8192-sample unit impulse, so the microphone signal is the system's impulse response.
    std::vector<double> in(1 << 13, 0.0);
    in[0] = 1.0;
    std::vector<double> mic(in.size());
    renderer.Process(dsp, in, mic);

    EXPECT_TRUE(dsp.Channel(2).Silent());
    EXPECT_FALSE(dsp.Channel(0).Silent());
    for (double hz : {400.0, 1000.0, 3200.0, 10000.0, 18000.0}) {
        std::complex<double> model;
        // Only outputs with a speaker add to the model, each as the exact channel response times
        // the speaker's closed form.
        for (int k = 0; k < kCarOutputs; ++k) {
            const CarSpeaker& speaker = read.Car->Outputs[static_cast<std::size_t>(k)];
            if (!speaker.Present) continue;
            model += ExactResponseAt(dsp.Channel(k), hz) * SpeakerResponseAt(speaker, hz);
        }
        // The car's latency is a pure delay, e^{−j2πf·latency}.
        model *= std::polar(1.0, -2.0 * std::numbers::pi * hz * read.Car->LatencyMs / 1000.0);
        const std::complex<double> rendered = Dft(mic, hz);
        ASSERT_GT(std::abs(model), 1e-4) << hz;
        // Magnitude must agree within 0.3 % and phase within 0.01 rad at each test frequency.
        EXPECT_NEAR(std::abs(rendered), std::abs(model), std::abs(model) * 0.003) << hz;
        EXPECT_NEAR(std::arg(rendered / model), 0.0, 0.01) << hz;
    }
}

}  // namespace
}  // namespace vantrel::sim
