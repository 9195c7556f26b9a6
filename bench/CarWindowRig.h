#pragma once

// The virtual amplifier playing the virtual sedan through the benchmark's PulseAudio server
// (PrivateServer.h), and the real window online on it.
#include <functional>
#include <memory>
#include <string>

#include "PrivateServer.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualCar.h"
#include "ui/app/VantrelDlg.h"
#include "ui/app/WorkerBridge.h"
#include "ui/app/WorkerSession.h"

namespace vantrel {

struct CarWindowRig {
    std::unique_ptr<sim::VirtualAmplifier> amp;
    std::unique_ptr<sim::SimAudio> audio;
    std::unique_ptr<VantrelDlg> window;

    ~CarWindowRig() {
        window.reset();
        if (audio) audio->Stop();
    }

    // Empty once everything runs and the window is online, else why not. `prepare` sets the
    // amplifier up before anything plays or connects.
    std::string Start(const std::function<void(sim::VirtualAmplifier&)>& prepare = {}) {
        const PrivateServer& server = Server();
        if (server.address.empty()) {
            return "no PulseAudio server (set PULSE_SERVER or install pulseaudio)";
        }
        const sim::CarRead car = sim::LoadCar(VANTREL_SOURCE_DIR "/data/cars/sedan.ini");
        if (!car.Car) return car.Error;
        sim::SimOptions options;
        options.port = 0;
        amp = std::make_unique<sim::VirtualAmplifier>(options);
        std::string error;
        if (!amp->Start(&error)) return error;
        if (prepare) prepare(*amp);
        sim::SimAudioOptions audioOptions;
        audioOptions.Server = server.address;
        audio = std::make_unique<sim::SimAudio>(*amp, *car.Car, audioOptions);
        if (!audio->Start(&error)) return error;
        WindowOptions windowOptions;
        windowOptions.adaptorHost = "127.0.0.1";
        windowOptions.adaptorPort = amp->Port();
        window = std::make_unique<VantrelDlg>(VANTREL_BUILD_DATA_DIR, windowOptions);
        window->show();
        if (!window->WaitForSetups(10000) ||
            !RunEventsUntil([&] { return window->Session()->Online(); }, 10000)) {
            return "the window did not connect";
        }
        return {};
    }
};

}  // namespace vantrel
