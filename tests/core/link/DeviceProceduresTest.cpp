/*
 * Drives the connect, download and store procedures against the virtual amplifier and checks each
 * run by what it leaves behind. Evidence comes from the requests the amplifier saw, the messages
 * and texts posted to the sink, the current and stored images, the shared state's flags and the
 * pauses recorded on the fake clock. The fixture's state, socket and clock carry over from one
 * call to the next within a test, so loops that run several cases reset the faults, the stored
 * image and the sink before each case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/ProceduresFixture.h"

namespace vantrel {
namespace {

using namespace proctest;

// --- Connect sequence and download
// ----------------------------------------------------------------

TEST_F(Procedures, ConnectSequenceIdentifiesDownloadsAndActivates) {
    // Noise killer byte, six assignment bytes and active setup byte sit side by side from 20584 to
    // 20591, which the store test below reads back as one eight-byte block.
    const std::uint8_t assign[6] = {3, 1, 0, 7, 9, 20};
    amp->WriteMemory(20585, assign, 6);
    SetSimByte(20584, 0);
    SetSimByte(20591, 2);

    ASSERT_TRUE(proc.ConnectSequence(kVersion, 3));

    // The busy message is posted twice, so the sequence sets the busy flag more than once on a
    // clean run.
    EXPECT_EQ(sink.Log(), (std::vector<std::string>{kLoading, "UM_BUSY", "UM_BUSY", kGetOk,
                                                    "UM_SETUPS_LOADED"}));
    EXPECT_TRUE(questions.asked.empty());
    const auto requests = amp->Requests();
    ASSERT_EQ(requests.size(), 7u);
    // Each read payload is a little-endian address followed by a 16-bit length: 69 50 is 20585
    // with 6 bytes, 6F 50 is 20591, 68 50 is 20584, and 70 50 90 2F reads 12176 bytes from 20592;
    // the final 02 activates setup 2.
    EXPECT_EQ(Commands(), "03 03 06 06 06 06 07");
    EXPECT_EQ(Hex(requests[2].payload), "69 50 06 00");
    EXPECT_EQ(Hex(requests[3].payload), "6F 50 01 00");
    EXPECT_EQ(Hex(requests[4].payload), "68 50 01 00");
    EXPECT_EQ(Hex(requests[5].payload), "70 50 90 2F");
    EXPECT_EQ(Hex(requests[6].payload), "02");

    EXPECT_EQ(Hex(state.identity.data(), 8), "04 03 01 05 01 00 51 56");
    EXPECT_TRUE(SameBytes(Current(), SimImage()));
    EXPECT_EQ(Current(), Stored());
    // The 20 written at the sixth place shows as 14 in hex.
    EXPECT_EQ(Hex(state.channelAssign.data(), 6), "03 01 00 07 09 14");
    EXPECT_EQ(state.noiseKiller, 0);
    EXPECT_EQ(state.activeSetup, 2);
    EXPECT_EQ(state.catalogue.Entries.size(), 3u);
    EXPECT_TRUE(state.connected);
    EXPECT_FALSE(state.busy);
    // A clean run pauses nowhere; every sleep seen in the fault tests below comes from a failure
    // path.
    EXPECT_TRUE(clock.Sleeps().empty());
}

// The window found the link down while the sequence ran (here: as the setups arrived): the
// sequence's success must not mark the new link connected.
TEST_F(Procedures, ALinkDroppedDuringTheSequenceStaysUnconnected) {
    // Bumping linkGeneration marks the link as a new one, so the sequence started under the older
    // generation must leave connected false even though it succeeds.
    sink.onPost = [&](const WindowMessage& message) {
        if (message.message == UM_SETUPS_LOADED) {
            state.connected = false;
            ++state.linkGeneration;
        }
    };
    EXPECT_TRUE(proc.ConnectSequence(kVersion, 3));
    EXPECT_FALSE(state.connected);

    // With the hook cleared the generation no longer moves during the run, and the same call
    // connects.
    sink.onPost = {};
    ASSERT_TRUE(proc.ConnectSequence(kVersion, 3));
    EXPECT_TRUE(state.connected) << "a sequence on the link as it is connects";
}

TEST_F(Procedures, ActiveSetupByteOutsideTheFourSetupsReadsAsZero) {
    Identify();
    // 4 is mended too: it would index past the four setups.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{3, 3}, {4, 0}, {7, 0}, {255, 0}};
    // Each byte is put in the amplifier and downloaded afresh: 3 is kept, while 4, 7 and 255 all
    // come back as 0.
    for (const auto& [byte, expected] : cases) {
        SetSimByte(20591, byte);
        ASSERT_TRUE(proc.DownloadSetups());
        EXPECT_EQ(state.activeSetup, expected) << int{byte};
    }
}

TEST_F(Procedures, FailedImageReadLeavesTheTemplateAndTheEarlierReads) {
    Identify();
    {
        std::lock_guard lock(state.mutex);
        state.current.fill(0xEE);
        state.stored.fill(0xDD);
    }
    // The amplifier's image differs from the template, so what the current image holds tells.
    std::vector<std::uint8_t> changed(kDeviceImageSize, 0x5A);
    amp->WriteMemory(kDeviceImageAddress, changed.data(), changed.size());
    const std::uint8_t assign[6] = {6, 5, 4, 3, 2, 1};
    amp->WriteMemory(20585, assign, 6);
    // The download's four reads (assignment, active setup, noise killer, image) all reach the
    // amplifier, and the test expects the fourth, the image read, to be cut mid-reply.
    ArmAfter(CMD_READ_MEMORY, 3, Fault::CloseMidReply);

    EXPECT_FALSE(proc.DownloadSetups());

    EXPECT_EQ(Commands(), "03 06 06 06 06");
    EXPECT_EQ(sink.Log(), (std::vector<std::string>{"UM_BUSY", kGetFail}));
    const auto memory = TemplateMemory(3);
    const DeviceImage current = Current();
    // After the failed read the current image holds the template's bytes at the image address
    // rather than the 0x5A fill or the earlier 0xEE.
    EXPECT_TRUE(std::equal(current.begin(), current.end(), memory.begin() + kDeviceImageAddress));
    DeviceImage untouched;
    untouched.fill(0xDD);
    EXPECT_EQ(Stored(), untouched);
    // The assignment read before the failure is kept, not rolled back.
    EXPECT_EQ(Hex(state.channelAssign.data(), 6), "06 05 04 03 02 01");
    EXPECT_FALSE(state.busy);
    // The two 50 ms pauses are the only waits the failed download records.
    EXPECT_EQ(clock.Sleeps(), (std::vector<std::int64_t>{50, 50}));
}

TEST_F(Procedures, MissingTemplateEndsTheDownloadQuietly) {
    Identify();
    fs::remove(FirmwarePairPath(folder, "E2").r1);
    // The busy flag is checked both ways to show that a missing template returns before busy is
    // set or cleared.
    for (const bool busy : {false, true}) {
        state.busy = busy;
        EXPECT_FALSE(proc.DownloadSetups());
        EXPECT_EQ(state.busy, busy);
    }
    EXPECT_TRUE(sink.Log().empty());
    // Only the identify from Identify() was sent, so the download stops before any read.
    EXPECT_EQ(Commands(), "03");
}

TEST_F(Procedures, BassAmplifierDownloadsOverTheBassTemplate) {
    // The catalogue is reloaded before the identity changes to the bass model code 11.
    proc.ReloadCatalogue();
    amp->SetIdentity({1, 11, 2, 1, 1, 0, 'Q', 'V'});
    Identify();
    amp->InjectFault(CMD_READ_MEMORY, Fault::WrongEcho);  // keeps the template in place
    EXPECT_FALSE(proc.DownloadSetups());
    const auto bass = TemplateMemory(11);
    const DeviceImage current = Current();
    // The model code byte in the image carries 11, and the whole image matches the bass template.
    EXPECT_EQ(current[kModelCodeOffset], 11);
    EXPECT_TRUE(std::equal(current.begin(), current.end(), bass.begin() + kDeviceImageAddress));
}

// --- Store ------------------------------------------------------------------------------------

SetupArray WindowSetups() {
    static constexpr std::uint8_t kSlopes[] = {6, 12, 24, 36, 48};
    static constexpr float kCrossoverFreqs[] = {31.6f, 80.0f, 251.0f, 1000.0f, 3160.0f, 12600.0f};
    SetupArray setups{};
    // Values vary with k = s * 4 + c and sit on the grids the device stores; for example setup 1,
    // channel 2 gives k = 6: level 6, delay off, delay 4.44 (0.02 × 222), trim 11.4, EQ bypassed,
    // high pass on at 31.6 with slope 12, low pass on at 1000 with slope 36.
    for (int s = 0; s < kSetupCount; ++s) {
        for (int c = 0; c < 4; ++c) {
            ChannelRecord& ch =
                setups[static_cast<std::size_t>(s)].Channels[static_cast<std::size_t>(c)];
            const int k = s * 4 + c;
            ch.LevelVal = static_cast<float>(k % 17);
            ch.DelayOn = static_cast<std::uint8_t>(k % 2);
            ch.DelayTime = 0.02f * static_cast<float>(k * 37 % 1000);
            ch.Trim = 0.1f * static_cast<float>(k * 19 % 300);
            ch.EQBypass = static_cast<std::uint8_t>(k % 3 == 0);
            ch.HighPassOn = static_cast<std::uint8_t>(k % 4 != 1);
            ch.HighPassFreq = kCrossoverFreqs[k % 3];
            ch.HighPassSlope = kSlopes[k % 5];
            ch.LowPassOn = static_cast<std::uint8_t>(k % 5 != 2);
            ch.LowPassFreq = kCrossoverFreqs[3 + k % 3];
            ch.LowPassSlope = kSlopes[(k + 2) % 5];
            for (int j = 0; j < kCustomPointCount; ++j) {
                EqPoint& p = ch.CustomEQ[static_cast<std::size_t>(j)];
                p.Freq = 100.0f * static_cast<float>(j + 1 + c);
                p.Gain = static_cast<float>(j - s) * 1.5f;
                p.Q = 0.5f + static_cast<float>(j + c);
                p.Bypass = static_cast<std::uint8_t>((j + k) % 2);
            }
            for (int b = 0; b < kEqBandCount; ++b) {
                // Band gains run from -8 to 2 dB: k = 6, b = 0 gives 6 % 11 - 8 = -2.
                ch.EQBand[static_cast<std::size_t>(b)].Gain = static_cast<float>((b + k) % 11 - 8);
            }
        }
    }
    return setups;
}

TEST_F(Procedures, StoreThenDownloadReturnsTheSetupsOnTheirGrids) {
    ASSERT_TRUE(proc.ConnectSequence(kVersion, 3));
    sink.Clear();
    {
        std::lock_guard lock(state.mutex);
        // Set under the mutex like the images, because the store reads the assignment from the
        // shared state.
        state.channelAssign = {7, 8, 9, 10, 11, 12};
    }
    state.noiseKiller = 0;
    const SetupArray window = WindowSetups();

    ASSERT_TRUE(proc.StoreSetups(window, 2));

    EXPECT_EQ(sink.Log(), (std::vector<std::string>{"UM_BUSY", kSaveOk}));
    const auto requests = amp->Requests();
    ASSERT_GE(requests.size(), 4u);
    // The store ends with four requests: the assignment write carrying its six bytes, the noise
    // killer write carrying 0, the image write to 20592, and the load of setup 2.
    const auto last = requests.end() - 4;
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(last[0].payload)), "69 50 06 00 07 08 09 0A 0B 0C");
    EXPECT_EQ(Hex(last[1].payload), "68 50 01 00 00");
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(last[2].payload.begin(), last[2].payload.begin() + 4)),
              "70 50 90 2F");
    EXPECT_EQ(last[3].command, CMD_LOAD_SETUP);
    EXPECT_EQ(Hex(last[3].payload), "02");
    // Reading back 20584 shows noise killer, assignment and active setup in one block.
    EXPECT_EQ(Hex(amp->ReadMemory(20584, 8)), "00 07 08 09 0A 0B 0C 02");
    EXPECT_TRUE(SameBytes(Current(), SimImage()));
    EXPECT_EQ(Current(), Stored());

    // A fresh download from nothing.
    state.setups = SetupArray{};
    {
        std::lock_guard lock(state.mutex);
        state.current.fill(0);
    }
    // The setups and current image were cleared first, so everything compared below must come from
    // the amplifier.
    ASSERT_TRUE(proc.DownloadSetups());
    for (int s = 0; s < kSetupCount; ++s) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("setup " + std::to_string(s) + " channel " + std::to_string(c));
            const ChannelRecord& want =
                window[static_cast<std::size_t>(s)].Channels[static_cast<std::size_t>(c)];
            const ChannelRecord& got =
                state.setups[static_cast<std::size_t>(s)].Channels[static_cast<std::size_t>(c)];
            EXPECT_EQ(got.LevelVal, want.LevelVal);
            EXPECT_EQ(got.DelayOn, want.DelayOn);
            // Tolerances match the storage steps: 0.02 for delay and 0.1 for trim.
            EXPECT_NEAR(got.DelayTime, want.DelayTime, 0.02);
            EXPECT_NEAR(got.Trim, want.Trim, 0.1);
            EXPECT_EQ(got.EQBypass, want.EQBypass);
            EXPECT_EQ(got.HighPassOn, want.HighPassOn);
            EXPECT_EQ(got.HighPassSlope, want.HighPassSlope);
            EXPECT_EQ(got.LowPassOn, want.LowPassOn);
            EXPECT_EQ(got.LowPassSlope, want.LowPassSlope);
            // Within half a step of the 0.01-decade crossover grid.
            EXPECT_LT(std::fabs(std::log10(got.HighPassFreq / want.HighPassFreq)), 0.005);
            EXPECT_LT(std::fabs(std::log10(got.LowPassFreq / want.LowPassFreq)), 0.005);
            for (std::size_t j = 0; j < kCustomPointCount; ++j) {
                EXPECT_NEAR(got.CustomEQ[j].Freq, want.CustomEQ[j].Freq, 0.01);
                EXPECT_NEAR(got.CustomEQ[j].Gain, want.CustomEQ[j].Gain, 0.001);
                EXPECT_NEAR(got.CustomEQ[j].Q, want.CustomEQ[j].Q, 0.001);
                EXPECT_EQ(got.CustomEQ[j].Bypass, want.CustomEQ[j].Bypass);
            }
            for (std::size_t b = 0; b < kEqBandCount; ++b) {
                EXPECT_NEAR(got.EQBand[b].Gain, want.EQBand[b].Gain, 0.001);
            }
        }
    }
}

// A write answered with status 0 but value 0, which the virtual amplifier never sends.
std::vector<std::uint8_t> WriteMemoryReply(std::uint16_t value) {
    // Reply payload is status 0 then the value low byte first; a value of 6 becomes 00 06 00, and
    // the frame is cut to the length BuildFrame returns.
    std::vector<std::uint8_t> frame(kFrameBufferSize);
    const std::uint8_t payload[3] = {0, static_cast<std::uint8_t>(value & 0xFF),
                                     static_cast<std::uint8_t>(value >> 8)};
    frame.resize(BuildFrame(frame.data(), 0x85, payload, 3));
    return frame;
}

TEST_F(Procedures, WriteAnsweredWithValueZeroFailsTheStore) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> values;
    };
    // In the second case 6 and 1 answer the assignment and noise-killer writes, which carry 6 and
    // 1 bytes; the image write then gets 0.
    const Case cases[] = {{"first write", {0}}, {"image write", {6, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::ScriptedPeer::Chunks> replies;
        for (std::uint16_t v : c.values) replies.push_back({WriteMemoryReply(v)});
        test::ScriptedPeer peer(replies);
        socket.SetAdaptor("127.0.0.1", peer.Port());
        state.identity[0] = 4;
        FillStored(0xDD);
        sink.Clear();

        EXPECT_FALSE(proc.StoreSetups(WindowSetups(), 1));

        EXPECT_EQ(sink.Log(), (std::vector<std::string>{"UM_BUSY", kSaveFail}));
        // The peer sees exactly one request per scripted reply, so the store stops at the first
        // zero answer.
        EXPECT_EQ(peer.Requests().size(), c.values.size());
        DeviceImage untouched;
        untouched.fill(0xDD);
        // A failed store leaves the stored image untouched.
        EXPECT_EQ(Stored(), untouched);
        EXPECT_FALSE(state.busy);
    }
}

// --- Faults -----------------------------------------------------------------------------------

TEST_F(Procedures, EveryFaultEndsInTheFailureTextWithinTheTimeOut) {
    enum class Run { Connect, Download, Store };
    struct Case {
        const char* name;
        Run run;
        Fault fault;  // Fault::None: connections refused
        std::int64_t timeoutMs;
    };
    const Case cases[] = {
        {"identify, no reply", Run::Connect, Fault::NoReply, 10000},
        {"identify, close mid-reply", Run::Connect, Fault::CloseMidReply, 10000},
        {"identify, wrong check", Run::Connect, Fault::WrongCheck, 10000},
        {"identify, wrong end", Run::Connect, Fault::WrongEnd, 10000},
        {"identify, zero length", Run::Connect, Fault::ZeroLength, 10000},
        {"identify, refused", Run::Connect, Fault::None, 10000},
        {"read, no reply", Run::Download, Fault::NoReply, 20000},
        {"read, close mid-reply", Run::Download, Fault::CloseMidReply, 20000},
        {"read, wrong check", Run::Download, Fault::WrongCheck, 20000},
        {"read, wrong end", Run::Download, Fault::WrongEnd, 20000},
        {"read, zero length", Run::Download, Fault::ZeroLength, 20000},
        {"read, error status", Run::Download, Fault::ErrorStatus, 20000},
        {"read, wrong echo", Run::Download, Fault::WrongEcho, 20000},
        {"read, refused", Run::Download, Fault::None, 20000},
        {"write, no reply", Run::Store, Fault::NoReply, 20000},
        {"write, close mid-reply", Run::Store, Fault::CloseMidReply, 20000},
        {"write, wrong check", Run::Store, Fault::WrongCheck, 20000},
        {"write, wrong end", Run::Store, Fault::WrongEnd, 20000},
        {"write, zero length", Run::Store, Fault::ZeroLength, 20000},
        {"write, error status", Run::Store, Fault::ErrorStatus, 20000},
        {"write, refused", Run::Store, Fault::None, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        amp->ClearFaults();
        state.identity = {4, 3, 1, 5, 1, 0, 'Q', 'V'};
        state.connected = true;
        FillStored(0xDD);
        sink.Clear();
        // The fault is armed on the command each run uses first or depends on: identify for
        // connect, read for download, write for store.
        const std::uint8_t command = c.run == Run::Connect    ? CMD_IDENTIFY
                                     : c.run == Run::Download ? CMD_READ_MEMORY
                                                              : CMD_WRITE_MEMORY;
        if (c.fault == Fault::None) {
            // Fault::None stands for refused connections rather than an injected fault.
            amp->RefuseConnections(1000);
        } else {
            amp->InjectFault(command, c.fault);
        }
        // Time is measured on the fake clock, so the bound below holds without real waiting.
        const std::int64_t start = clock.Peek();

        std::vector<std::string> expected;
        switch (c.run) {
            case Run::Connect:
                EXPECT_FALSE(proc.ConnectSequence(kVersion, 3));
                expected = {kLoading, "UM_BUSY", kCommFail, "UM_COMM_FAIL"};
                // Connected was set true before the run; a failed connect must clear it.
                EXPECT_FALSE(state.connected);
                break;
            case Run::Download:
                EXPECT_FALSE(proc.DownloadSetups());
                expected = {"UM_BUSY", kGetFail};
                break;
            case Run::Store:
                EXPECT_FALSE(proc.StoreSetups(WindowSetups(), 0));
                expected = {"UM_BUSY", kSaveFail};
                break;
        }
        EXPECT_EQ(sink.Log(), expected);
        EXPECT_FALSE(state.busy);
        DeviceImage untouched;
        untouched.fill(0xDD);
        EXPECT_EQ(Stored(), untouched);
        // One failing transaction: its time-out, the connect attempts' pauses and the clock's
        // own steps, never more.
        EXPECT_LE(clock.Peek() - start, c.timeoutMs + 12000);
    }
}

TEST_F(Procedures, StrayBytesDoNotDisturbTheTransfers) {
    // Stray bytes are injected under 0xFF, yet connect and store must both succeed and the stored
    // image must match the amplifier's.
    amp->InjectFault(0xFF, Fault::StrayBytes);
    ASSERT_TRUE(proc.ConnectSequence(kVersion, 3));
    EXPECT_TRUE(proc.StoreSetups(WindowSetups(), 0));
    EXPECT_TRUE(SameBytes(Stored(), SimImage()));
}

TEST_F(Procedures, ThreeFailedDownloadsEndTheConnectSequence) {
    amp->InjectFault(CMD_READ_MEMORY, Fault::WrongEcho);
    state.connected = true;

    EXPECT_FALSE(proc.ConnectSequence(kVersion, 3));

    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{kLoading, kGetFail, kGetFail, kGetFail}));
    // Each of the three attempts identifies and then fails on its first read; the first attempt
    // also has the extra identify seen in a clean connect.
    EXPECT_EQ(Commands(), "03 03 06 03 06 03 06");
    EXPECT_FALSE(state.connected);
    // 100 ms after each failed download, 1000 ms between attempts.
    EXPECT_EQ(SumOfSleeps(clock), 3 * 100 + 2 * 1000);
}

}  // namespace
}  // namespace vantrel
