/*
 * Builds the virtual amplifier's starting memory. The default parameter model is rendered into a
 * device image setup by setup. The virtual control words and the model code are then written over
 * it. The image is placed at its address inside a zeroed memory block, which also gets the noise
 * killer byte, the channel assignments and the active setup.
 */
#include "sim/VirtualTemplate.h"

#include <algorithm>

#include "core/model/BigEndian.h"
#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"
#include "sim/VirtualDevice.h"

namespace vantrel::sim {

namespace {

constexpr std::uint8_t kNoiseKillerOn = 255;

}  // namespace

std::vector<std::uint8_t> BuildVirtualTemplate(std::uint8_t modelCode) {
    ParameterModel model;
    InitSetups(model);
    DeviceImage image{};
    for (int s = 0; s < kSetupCount; ++s) {
        RebuildSetupImage(image, model, s);
        // The rebuild never writes control words; these are the ones the virtual amplifier knows.
        const std::size_t setupStart = SetupImageOffset(s);
        for (std::size_t p = 0; p < kPairsPerSetup; ++p) {
            StoreBe32(&image[setupStart + kPairSize * p + kControlWordOffset],
                    VirtualControlWord(s, static_cast<int>(p)));
        }
    }
    image[kModelCodeOffset] = modelCode;

    std::vector<std::uint8_t> memory(kMemorySize, 0);
    std::copy(image.begin(), image.end(), memory.begin() + kDeviceImageAddress);
    memory[kNoiseKillerAddress] = kNoiseKillerOn;
    // Channel slots 0 to 5 get the assignments 1 to 6.
    for (std::size_t i = 0; i < 6; ++i) {
        memory[kChannelAssignAddress + i] = static_cast<std::uint8_t>(i + 1);
    }
    memory[kActiveSetupAddress] = 0;
    return memory;
}

}  // namespace vantrel::sim
