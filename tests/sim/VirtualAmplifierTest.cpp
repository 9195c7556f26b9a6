// The virtual amplifier seen from the wire: a raw client sends frames and reads back the bytes.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/platform/FileText.h"
#include "support/SimWireFixture.h"
#include "support/TempFolder.h"

namespace vantrel::sim {
namespace {

using namespace wire;

// Each of the 4 × 376 setup/pair words must be nonzero and distinct, since the device finds a
// parameter pair by its control word alone (see the WriteParams tests); 1504 words go into the
// set, and a failed insert names the clashing setup/pair.
TEST(VirtualControlWordTest, IsNonZeroAndUniquePerSetupAndPair) {
    std::set<std::uint32_t> seen;
    for (int s = 0; s < 4; ++s) {
        for (int p = 0; p < 376; ++p) {
            const std::uint32_t word = VirtualControlWord(s, p);
            EXPECT_NE(word, 0u);
            EXPECT_TRUE(seen.insert(word).second) << s << "/" << p;
        }
    }
    // An index outside 0..3 or 0..375 yields 0, a value the loop above shows no real pair ever
    // gets, so zero can only mean "no such pair".
    EXPECT_EQ(VirtualControlWord(4, 0), 0u);
    EXPECT_EQ(VirtualControlWord(0, 376), 0u);
    EXPECT_EQ(VirtualControlWord(-1, 0), 0u);
}

// For each fault, the name and the parse must map back to the same fault.
TEST(FaultNameTest, NamesRoundTripAndUnknownNamesFail) {
    const std::pair<Fault, const char*> cases[] = {
        {Fault::StrayBytes, "stray"},
        {Fault::WrongCheck, "bad-check"},
        {Fault::WrongEnd, "bad-end"},
        {Fault::NoReply, "no-reply"},
        {Fault::CloseMidReply, "close-mid-reply"},
        {Fault::ZeroLength, "zero-length"},
        {Fault::ErrorStatus, "error-status"},
        {Fault::WrongEcho, "wrong-echo"},
        {Fault::Stall, "stall"},
        {Fault::Trickle, "trickle"},
    };
    for (const auto& [fault, name] : cases) {
        EXPECT_STREQ(FaultName(fault), name);
        Fault parsed = Fault::None;
        EXPECT_TRUE(ParseFaultName(name, parsed)) << name;
        EXPECT_EQ(parsed, fault) << name;
    }
    // Parsing is exact: no case folding ("Stray"), no trimming ("stray "), no prefix match ("bad"
    // against "bad-check"/"bad-end"), and neither "none" nor the empty string is a fault name.
    Fault untouched = Fault::NoReply;
    for (const char* bad : {"", "none", "Stray", "stray ", "bad"}) {
        EXPECT_FALSE(ParseFaultName(bad, untouched)) << bad;
    }
}

// ---- The device alone: requests in, replies out, no sockets ----

TEST(VirtualDeviceTest, AnswersEachCommandAndKeepsWhatItWasTold) {
    // The device is driven directly with a command, a payload and a receive time. Default options
    // are not verbose, so no log line is made. The time is an arbitrary point, 7 s after the
    // clock's epoch, that the request log must give back.
    VirtualDevice device;
    const auto at = std::chrono::steady_clock::time_point{} + std::chrono::seconds(7);
    const struct Case {
        const char* name;
        std::uint8_t command;
        Bytes payload;
        Bytes reply;
    } cases[] = {
        {"identify", kIdentify, {}, {4, 3, 1, 5, 1, 0, 'Q', 'V'}},
        {"status", kReadStatus, {}, {124, 100, 0, 0, 0, 0, 0, 123}},
        {"write", kWriteMemory, MemoryRequest(0x4000, 2, {0xAA, 0xBB}), {0, 2, 0}},
        {"read back", kReadMemory, MemoryRequest(0x4000, 2), {0, 0x40, 2, 0, 0xAA, 0xBB}},
        {"load setup", kLoadSetup, {3}, {0}},
        {"level", kSetLevel, {1, 9}, {0}},
        {"firmware", kWriteFirmware, {1, 2, 3}, {0}},
        {"unknown command", 0x42, {}, {0xFF}},
    };
    // Memory replies put 16-bit numbers low byte first. The write reply is status 0, then count 2
    // as {2, 0}. The read reply echoes address 0x4000 as {0x00, 0x40} and count {2, 0}, then the
    // bytes, so its leading 0 is an address byte and not a status. An unknown command answers
    // 0xFF.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceReply reply = device.Handle(c.command, c.payload, at);
        EXPECT_EQ(reply.bytes, Reply(c.command, c.reply));
        EXPECT_EQ(reply.delivery, Delivery::Whole);
        EXPECT_TRUE(reply.logLine.empty()) << "not verbose";
    }
    // The switch record of setup s, channel c starts at kParamImageAddress + 8 × (s × 4 + c).
    // Level 9 for channel 1 in the loaded setup 3 lands at offset 8 × 13 = 104.
    EXPECT_EQ(device.ReadMemory(kActiveSetupAddress, 1), Bytes{3});
    EXPECT_EQ(device.Levels(), (std::array<std::uint8_t, 6>{0, 9, 0, 0, 0, 0}));
    EXPECT_EQ(device.ReadMemory(kParamImageAddress + 8 * (3 * 4 + 1), 1), Bytes{9});
    EXPECT_EQ(device.DspFirmware(), (Bytes{1, 2, 3}));
    // Every request is logged in order, including the unknown command, so the log holds one entry
    // per case, and entry 2 is the memory write as it was received.
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[2].command, kWriteMemory);
    EXPECT_EQ(requests[2].payload, cases[2].payload);
    EXPECT_EQ(requests[2].received, at);
}

// With a memory file the device keeps what memory writes (a store) and setup loads left, as an
// amplifier keeps them across a power cycle; live parameter writes are lost with the run.
TEST(VirtualDeviceTest, TheMemoryFileKeepsWhatWasStoredAcrossRuns) {
    // The memory file goes in a temporary folder, so each run starts without a stored memory.
    const test::TempFolder folder("vantrel-sim-memory");
    SimOptions options;
    options.memoryFile = (folder.Path() / "memory.bin").string();
    const std::uint32_t pair = PairAddress(0, 1);
    Bytes params;
    AppendBe32(params, VirtualControlWord(0, 1));
    AppendBe32(params, 0x12345678);
    {
        VirtualDevice device(options);
        // Building the device does not create the file; it only appears once something is stored.
        EXPECT_EQ(ReadMemoryFile(options.memoryFile).memory, std::nullopt) << "nothing kept yet";
        EXPECT_EQ(device.Handle(kWriteMemory, MemoryRequest(0x4000, 2, {0xAA, 0xBB})).bytes,
                  Reply(kWriteMemory, {0, 2, 0}));
        // A parameter write changes live memory (checked below) but is not written to the file.
        EXPECT_EQ(device.Handle(kWriteParams, params).bytes, Reply(kWriteParams, {0}));
        EXPECT_EQ(device.Handle(kLoadSetup, {2}).bytes, Reply(kLoadSetup, {0}));
        EXPECT_EQ(device.ReadMemory(pair + 4, 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    }
    // A device with no memory file gives the start values to compare the reloaded pair against.
    const VirtualDevice fresh;
    VirtualDevice again(options);
    EXPECT_EQ(again.ReadMemory(0x4000, 2), (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(again.ReadMemory(pair, 8), fresh.ReadMemory(pair, 8)) << "a live write was kept";
    EXPECT_EQ(again.ReadMemory(kActiveSetupAddress, 1), Bytes{2});

    // A store the file cannot take is refused, and the memory stays as it was.
    std::filesystem::remove(options.memoryFile);
    // Putting a directory where the file was makes every store fail.
    std::filesystem::create_directory(options.memoryFile);
    // The failed store answers status 1 with a zero count and leaves memory as it was. A failed
    // setup load likewise answers 1 and keeps setup 2 active.
    EXPECT_EQ(again.Handle(kWriteMemory, MemoryRequest(0x4000, 1, {0x11})).bytes,
              Reply(kWriteMemory, {1, 0, 0}));
    EXPECT_EQ(again.ReadMemory(0x4000, 1), Bytes{0xAA});
    EXPECT_EQ(again.Handle(kLoadSetup, {1}).bytes, Reply(kLoadSetup, {1}));
    EXPECT_EQ(again.ReadMemory(kActiveSetupAddress, 1), Bytes{2});

    // Only a whole memory is one: anything else is said, not taken.
    const std::string shortFile = (folder.Path() / "short.bin").string();
    // A file with the wrong content and a directory both read as no memory, and each error names
    // the path.
    ASSERT_TRUE(WriteFileAtomic(shortFile, "not a memory"));
    for (const std::string& bad : {shortFile, options.memoryFile}) {
        const MemoryFileRead read = ReadMemoryFile(bad);
        EXPECT_EQ(read.memory, std::nullopt) << bad;
        EXPECT_NE(read.error.find(bad), std::string::npos) << read.error;
    }
}

// half is the first half of the framed status reply, integer-divided. Each fault is armed for one
// request, and the request after it must come back whole and normal.
TEST(VirtualDeviceTest, FaultsDecideTheBytesAndHowTheyGoOut) {
    const Bytes status = Reply(kReadStatus, {124, 100, 0, 0, 0, 0, 0, 123});
    const Bytes half(status.begin(),
                     status.begin() + static_cast<std::ptrdiff_t>(status.size() / 2));
    const struct Case {
        Fault fault;
        Bytes bytes;
        Delivery delivery;
    } cases[] = {
        {Fault::NoReply, {}, Delivery::Whole},
        {Fault::CloseMidReply, half, Delivery::ThenClose},
        {Fault::Stall, half, Delivery::ThenStall},
        {Fault::Trickle, status, Delivery::Trickle},
        {Fault::ErrorStatus, Reply(kReadStatus, {1}), Delivery::Whole},
    };
    SimOptions options;
    options.verbose = true;
    VirtualDevice device(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(FaultName(c.fault));
        // Verbose options make the device log the command name and the fault it applied.
        device.InjectFault(kReadStatus, c.fault, 1);
        const DeviceReply reply = device.Handle(kReadStatus, {});
        EXPECT_EQ(reply.bytes, c.bytes);
        EXPECT_EQ(reply.delivery, c.delivery);
        EXPECT_NE(reply.logLine.find(std::string("READ_STATUS -> fault ") + FaultName(c.fault)),
                  std::string::npos)
            << reply.logLine;
        const DeviceReply next = device.Handle(kReadStatus, {});
        EXPECT_EQ(next.bytes, status) << "the fault was for one request";
        EXPECT_EQ(next.delivery, Delivery::Whole);
    }
    // An error status refuses the request; every other fault spoils only the reply.
    device.InjectFault(kAnyCommand, Fault::ErrorStatus, 1);
    device.Handle(kLoadSetup, {2});
    EXPECT_EQ(device.ReadMemory(kActiveSetupAddress, 1), Bytes{0});
    device.InjectFault(kAnyCommand, Fault::Stall, 1);
    device.Handle(kLoadSetup, {2});
    EXPECT_EQ(device.ReadMemory(kActiveSetupAddress, 1), Bytes{2});
}

// The fixture's default sim starts from the template for model code 3, which also shows at
// parameter-image offset 137.
TEST_F(SimTest, StartsAsTheVirtualTemplate) {
    const Bytes all = Memory(0, kMemorySize);
    EXPECT_EQ(all, BuildVirtualTemplate(3));

    EXPECT_EQ(Memory(kNoiseKillerAddress, 8), (Bytes{255, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(Memory(kParamImageAddress + 137, 1), Bytes{3});
    // The parameter image is what the tool computes for the start values, under the control
    // words the sim looks parameter blocks up by.
    ParameterModel model;
    InitSetups(model);
    DeviceImage expected{};
    for (int s = 0; s < 4; ++s) RebuildSetupImage(expected, model, s);
    expected[kModelCodeOffset] = 3;
    const Bytes image = Memory(kParamImageAddress, kParamImageSize);
    ASSERT_EQ(image.size(), kParamImageSize);
    for (int s = 0; s < 4; ++s) {
        for (int p = 0; p < 376; ++p) {
            const std::size_t at = PairAddress(s, p) - kParamImageAddress;
            ASSERT_EQ(Be32(image, at), VirtualControlWord(s, p)) << s << "/" << p;
            // Copying the sim's control word into the expected image means the final comparison
            // checks value words and everything else, not control words.
            for (std::size_t i = 0; i < 4; ++i) expected[at + i] = image[at + i];
        }
        // The value word of pair 372 in each setup starts at 0x80000000.
        EXPECT_EQ(Be32(image, PairAddress(s, 372) - kParamImageAddress + 4), 0x80000000u);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
    // Nothing outside the parameter memory is set.
    EXPECT_EQ(std::count(all.begin(), all.begin() + kNoiseKillerAddress, 0), kNoiseKillerAddress);
    EXPECT_EQ(std::count(all.begin() + 32768, all.end(), 0), 32768);
}

// The last memory byte is set so that a read ending exactly at address 65535 can be checked.
TEST_F(SimTest, ReadMemoryEchoesTheRequestThenTheBytes) {
    const std::uint8_t last = 0xAB;
    m_sim->WriteMemory(65535, &last, 1);

    // 20585 is 0x5069, echoed as {0x69, 0x50}. A zero-count read returns only the four echo bytes.
    EXPECT_EQ(Ask(kReadMemory, MemoryRequest(20585, 6)),
              (Bytes{0x69, 0x50, 6, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Ask(kReadMemory, MemoryRequest(65535, 1)), (Bytes{0xFF, 0xFF, 1, 0, 0xAB}));
    EXPECT_EQ(Ask(kReadMemory, MemoryRequest(100, 0)), (Bytes{100, 0, 0, 0}));

    // The largest read fills a 65535-byte payload.
    const Bytes big = Ask(kReadMemory, MemoryRequest(0, 65531));
    ASSERT_EQ(big.size(), 65535u);
    EXPECT_EQ(Bytes(big.begin() + 4, big.end()), Memory(0, 65531));
}

TEST_F(SimTest, WriteMemoryStoresTheBytesAndReportsACount) {
    // 65533 + 3 reaches exactly the end of memory, and the count 3 comes back as {3, 0}.
    EXPECT_EQ(Ask(kWriteMemory, MemoryRequest(65533, 3, {7, 8, 9})), (Bytes{0, 3, 0}));
    EXPECT_EQ(Memory(65533, 3), (Bytes{7, 8, 9}));
    EXPECT_EQ(Ask(kWriteMemory, MemoryRequest(500, 0)), (Bytes{0, 1, 0}));
}

TEST_F(SimTest, RejectsMemoryRequestsOutOfRangeOrMisshaped) {
    // The marker in the last two bytes must survive every refused request, proving that nothing is
    // partly written.
    const std::uint8_t marker[] = {0x11, 0x22};
    m_sim->WriteMemory(65534, marker, 2);
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes payload;
        Bytes reply;
    };
    // A read needs a payload of exactly 4 bytes (address and count) and must fit both memory and a
    // 65535-byte reply. A write's data length must equal its count. Read errors are the single
    // byte 1; write errors are status 1 with a zero count.
    const Case cases[] = {
        {"read past the end", kReadMemory, MemoryRequest(65535, 2), {1}},
        {"read too long for a reply", kReadMemory, MemoryRequest(0, 65532), {1}},
        {"read short payload", kReadMemory, {0, 0, 1}, {1}},
        {"read long payload", kReadMemory, {0, 0, 1, 0, 0}, {1}},
        {"write past the end", kWriteMemory, MemoryRequest(65535, 2, {5, 5}), {1, 0, 0}},
        {"write fewer bytes than counted", kWriteMemory, MemoryRequest(65534, 2, {5}), {1, 0, 0}},
        {"write more bytes than counted", kWriteMemory, MemoryRequest(65534, 1, {5, 5}), {1, 0, 0}},
        {"write without count", kWriteMemory, {0xFE, 0xFF}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.command, c.payload), c.reply) << c.name;
    }
    EXPECT_EQ(Memory(65534, 2), (Bytes{0x11, 0x22}));
}

// A block is a run of 8-byte big-endian (control word, value) pairs, and each value is stored in
// the 4 bytes after the matching control word.
TEST_F(SimTest, WriteParamsStoresValuesWhereTheControlWordsAre) {
    Bytes block;
    AppendBe32(block, VirtualControlWord(2, 5));
    AppendBe32(block, 0x11223344);
    AppendBe32(block, VirtualControlWord(0, 372));
    AppendBe32(block, 0x40000000);
    EXPECT_EQ(Ask(kWriteParams, block), Bytes{0});

    const Bytes pair = Memory(PairAddress(2, 5), 8);
    EXPECT_EQ(Be32(pair, 0), VirtualControlWord(2, 5));
    EXPECT_EQ(Be32(pair, 4), 0x11223344u);
    EXPECT_EQ(Be32(Memory(PairAddress(0, 372), 8), 4), 0x40000000u);
    // Setup 1 pair 5 keeps its start value of 0: control words differ per setup, so a write
    // reaches only one setup.
    EXPECT_EQ(Be32(Memory(PairAddress(1, 5), 8), 4), 0u);  // same pair, other setup
}

// The reply is 1 for each bad block, yet pairs with known words are still applied. The fixture is
// shared across the loop, so the empty block leaves 0xA2 from the case before.
TEST_F(SimTest, WriteParamsRejectsBadBlocksButAppliesTheKnownPairs) {
    struct Case {
        const char* name;
        Bytes block;
        std::uint32_t expectedAt3_7;  // value word of setup 3 pair 7 afterwards
    };
    Bytes unknownAmongKnown;
    AppendBe32(unknownAmongKnown, 0x12345678);
    AppendBe32(unknownAmongKnown, 1);
    AppendBe32(unknownAmongKnown, VirtualControlWord(3, 7));
    AppendBe32(unknownAmongKnown, 0xA1);
    Bytes trailingBytes;
    AppendBe32(trailingBytes, VirtualControlWord(3, 7));
    AppendBe32(trailingBytes, 0xA2);
    trailingBytes.insert(trailingBytes.end(), {1, 2, 3});
    const Case cases[] = {
        {"unknown control word", unknownAmongKnown, 0xA1},
        {"length not a multiple of 8", trailingBytes, 0xA2},
        {"empty block", {}, 0xA2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(kWriteParams, c.block), Bytes{1}) << c.name;
        EXPECT_EQ(Be32(Memory(PairAddress(3, 7), 8), 4), c.expectedAt3_7) << c.name;
    }
}

// StartWith restarts the sim with these options; identify and status are then built from them.
TEST_F(SimTest, IdentifyAndStatusReportTheOptions) {
    SimOptions options = TestOptions();
    options.channels = 1;
    options.model = 7;
    options.mcuMain = 2;
    options.mcuSub = 3;
    options.dspMain = 4;
    options.dspSub = 5;
    options.family = "GM";
    options.voltage = 131;
    options.temperature = 90;
    options.runtimeMinutes = 12345;
    options.protection = 1;
    StartWith(options);

    // The identify reply is channels, model, MCU main/sub, DSP main/sub, then the two family
    // characters.
    EXPECT_EQ(Ask(kIdentify), (Bytes{1, 7, 2, 3, 4, 5, 'G', 'M'}));
    // Running time goes out big-endian in 10-minute units: 1234 = 0x4D2.
    EXPECT_EQ(Ask(kReadStatus), (Bytes{131, 90, 1, 0, 0, 0, 0x04, 0xD2}));
    // The model option also becomes the model code in the parameter image.
    EXPECT_EQ(Memory(kParamImageAddress + 137, 1), Bytes{7});

    // SetIdentity replaces all eight identity bytes that identify reports.
    m_sim->SetIdentity({4, 3, 1, 5, 1, 0, 'Q', 'V'});
    EXPECT_EQ(Ask(kIdentify), (Bytes{4, 3, 1, 5, 1, 0, 'Q', 'V'}));
}

TEST_F(SimTest, LevelsLandInTheActiveSetupsSwitchRecords) {
    // Only setups 0..3 load, with a one-byte payload; refused loads keep setup 2 active.
    EXPECT_EQ(Ask(kLoadSetup, {2}), Bytes{0});
    EXPECT_EQ(Memory(kActiveSetupAddress, 1), Bytes{2});
    EXPECT_EQ(Ask(kLoadSetup, {4}), Bytes{1});
    EXPECT_EQ(Ask(kLoadSetup, {}), Bytes{1});
    EXPECT_EQ(Memory(kActiveSetupAddress, 1), Bytes{2});

    Bytes records = Memory(kParamImageAddress, 128);
    EXPECT_EQ(Ask(kSetLevel, {3, 9}), Bytes{0});
    EXPECT_EQ(Ask(kSetLevel, {5, 7}), Bytes{0});  // no switch record for channels 4 and 5
    // Channel 3 in active setup 2 is at 8 × (2 × 4 + 3) = 88. Channel 5 changes only Levels().
    records[8 * (2 * 4 + 3)] = 9;
    EXPECT_EQ(Memory(kParamImageAddress, 128), records);
    EXPECT_EQ(m_sim->Levels(), (std::array<std::uint8_t, 6>{0, 0, 0, 9, 0, 7}));

    // Channel byte 0xF0 addresses the noise-killer level. Channel 6, 0xEF, and one- or three-byte
    // payloads are refused and change no level.
    EXPECT_EQ(Ask(kSetLevel, {0xF0, 4}), Bytes{0});
    EXPECT_EQ(Memory(kNoiseKillerAddress, 1), Bytes{4});
    for (const Bytes& bad : {Bytes{6, 1}, Bytes{0xEF, 1}, Bytes{0}, Bytes{0, 1, 2}}) {
        EXPECT_EQ(Ask(kSetLevel, bad), Bytes{1});
    }
    EXPECT_EQ(m_sim->Levels(), (std::array<std::uint8_t, 6>{0, 0, 0, 9, 0, 7}));
}

TEST_F(SimTest, AnswersTheRemainingCommands) {
    EXPECT_EQ(Ask(kUpdateDone), Bytes{0});
    const Bytes image = {1, 2, 3, 4, 5, 0x75, 0xCA};
    EXPECT_EQ(Ask(kWriteFirmware, image), Bytes{0});
    EXPECT_EQ(m_sim->DspFirmware(), image);
    // An unknown command answers 0xFF whatever its payload.
    EXPECT_EQ(Ask(0x42, {1, 2}), Bytes{0xFF});
}

// Firmware stage 2 writes the MCU image at 0; the identity block it carries (20728..20735) is what
// the amplifier reports once the update is done, and only then.
TEST_F(SimTest, AnUpdateDoneTakesTheIdentityOfTheWrittenMcuImage) {
    const Bytes old = {4, 3, 1, 5, 1, 0, 'Q', 'V'};
    const Bytes fresh = {2, 9, 2, 1, 1, 3, 'Q', 'V'};
    // The identity block is 8 bytes, addresses 20728..20735.
    constexpr std::size_t kBlock = 20728;
    const struct Case {
        const char* what;
        std::uint16_t address;
        std::size_t length;
        bool takesIdentity;
    } cases[] = {
        {"MCU image past the block", 0, 40960, true},
        {"MCU image ending with the block", 0, kBlock + 8, true},
        {"MCU image ending inside the block", 0, kBlock + 7, false},
        {"setup store over the block", kParamImageAddress, kParamImageSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restarts the sim, so identity and pending image start fresh.
        StartWith(TestOptions());
        Bytes image = Memory(c.address, c.length);
        // The new identity is patched only where the block falls inside the written range; the
        // image otherwise keeps the current memory.
        for (std::size_t i = 0; i < 8; ++i) {
            if (kBlock + i < c.address + c.length) image[kBlock + i - c.address] = fresh[i];
        }
        // 40960 fits in 16 bits; the reply gives the count low byte first.
        const auto n = static_cast<std::uint16_t>(c.length);
        EXPECT_EQ(Ask(kWriteMemory, MemoryRequest(c.address, n, image)),
                  (Bytes{0, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}));
        // Writing the image alone does not change what identify reports; only UPDATE_DONE does.
        EXPECT_EQ(Ask(kIdentify), old);
        EXPECT_EQ(Ask(kUpdateDone), Bytes{0});
        EXPECT_EQ(Ask(kIdentify), c.takesIdentity ? fresh : old);
        // A later UPDATE_DONE without a new image changes nothing.
        m_sim->SetIdentity({4, 3, 1, 5, 1, 0, 'Q', 'V'});
        EXPECT_EQ(Ask(kUpdateDone), Bytes{0});
        EXPECT_EQ(Ask(kIdentify), old);
    }
}

// The images the build generates: their template is the sim's start memory with the identity
// block filled in, and a firmware update with them makes the sim report that identity.
TEST_F(SimTest, DeliveredImagesMatchTheVirtualAmplifier) {
    const struct Case {
        const char* name;
        std::uint8_t modelCode;
        Bytes identity;
    } cases[] = {
        {"E2", 3, {4, 3, 1, 5, 1, 0, 'Q', 'V'}},
        {"E3", 4, {1, 4, 1, 5, 1, 0, 'Q', 'V'}},  // first bass amplifier of the catalogue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pair of delivered images is found under the build data directory by model name.
        const FirmwarePair pair = FirmwarePairPath(VANTREL_BUILD_DATA_DIR, c.name);
        const auto memory = AssembleTemplateImage(pair);
        ASSERT_TRUE(memory);
        Bytes expected = BuildVirtualTemplate(c.modelCode);
        std::copy(c.identity.begin(), c.identity.end(), expected.begin() + 20728);
        // The template is compared from the noise killer up to 32768, where the parameter memory
        // lies.
        EXPECT_TRUE(std::equal(expected.begin() + kNoiseKillerAddress, expected.begin() + 32768,
                               memory->begin() + kNoiseKillerAddress));

        StartWith(TestOptions());
        // The firmware image is cut at kMcuImageLimit, written at address 0, and must be accepted
        // (status 0). UPDATE_DONE then makes identify report the identity it carries.
        const auto image = AssembleFirmwareImage(pair, kMcuImageLimit);
        ASSERT_TRUE(image);
        const auto n = static_cast<std::uint16_t>(image->size());
        EXPECT_EQ(Ask(kWriteMemory, MemoryRequest(0, n, *image))[0], 0);
        EXPECT_EQ(Ask(kUpdateDone), Bytes{0});
        EXPECT_EQ(Ask(kIdentify), c.identity);
    }
}

}  // namespace
}  // namespace vantrel::sim
