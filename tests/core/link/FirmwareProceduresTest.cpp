/*
 * Drives DeviceProcedures through the Procedures fixture, which supplies scripted answers and
 * selections, a simulated amplifier, a clock that records pauses and a message sink, and checks
 * what each path asks, sends and waits. FirmwareChecks is tested as a decision table over the
 * amplifier's identity bytes, the version record and the catalogue count. UpdateFirmware is then
 * tested across its DSP stage, its MCU stage and each point where it can stop, and a cancelled
 * socket is shown to cut its pauses short. ConnectSequence and UpdateOnDemand chain an update with
 * a setup download. Requests and pauses are compared only from counts taken before each case, so
 * earlier cases do not leak into later ones.
 */
#include <gtest/gtest.h>

#include "support/ProceduresFixture.h"

namespace vantrel {
namespace {

using namespace proctest;

// --- Firmware checks --------------------------------------------------------------------------

TEST_F(Procedures, FirmwareChecksFollowTheDecisionTable) {
    using Id = std::array<std::uint8_t, 8>;
    // Baseline identity, with bytes as the cases below use them: 0 channel code, 1 model code, 2–3
    // MCU main and sub version, 4–5 DSP main and sub version, 6–7 family letters.
    const Id qv = {4, 3, 1, 5, 1, 0, 'Q', 'V'};
    // Returns a copy of the baseline with each (index, value) pair written in, so a case only
    // lists the bytes it changes.
    auto withD = [&](std::initializer_list<std::pair<int, std::uint8_t>> changes) {
        Id d = qv;
        for (auto [i, v] : changes) d[static_cast<std::size_t>(i)] = v;
        return d;
    };
    auto withV = [&](std::initializer_list<std::pair<int, std::uint8_t>> changes) {
        VersionRecord v = kVersion;
        for (auto [i, x] : changes) v[static_cast<std::size_t>(i)] = x;
        return v;
    };
    struct Case {
        const char* name;
        Id d;
        VersionRecord v;
        int n;
        bool yes;                            // answer to every offer
        std::vector<std::string> offers;     // offers expected, in order
        std::vector<std::uint16_t> presets;  // preselections shown (selection cancelled)
        // Whether the checks let the connection go on or end it.
        DeviceProcedures::Checks result;
    };
    using C = DeviceProcedures::Checks;
    // Preselections follow the identity: a QV model code of 3 below a count of 12 preselects 3,
    // while 20 above the count preselects 12. GM channel codes 1, 2 and 4 preselect 4, 0 and 1.
    // Code 5 goes on without a selection, and code 0 gives the link offer instead.
    const Case cases[] = {
        {"same versions", qv, kVersion, 3, false, {}, {}, C::GoOn},
        {"MCU sub below line 2", qv, withV({{3, 6}}), 3, false, {kOfferNew}, {}, C::End},
        {"MCU main below line 2", qv, withV({{2, 2}, {8, 3}}), 3, false, {kOfferNew}, {}, C::End},
        {"between the lines",
         withD({{2, 2}, {3, 9}}),
         withV({{8, 3}}),
         3,
         false,
         {kOfferNew},
         {},
         C::End},
        {"below line 3",
         withD({{2, 2}, {3, 0}}),
         withV({{8, 2}, {9, 1}}),
         3,
         false,
         {kOfferNew},
         {},
         C::End},
        {"at line 3", withD({{2, 2}, {3, 0}}), withV({{8, 2}, {9, 0}}), 3, false, {}, {}, C::GoOn},
        {"DSP sub below", qv, withV({{5, 1}}), 3, false, {kOfferNew}, {}, C::End},
        {"DSP main below", qv, withV({{4, 2}, {5, 0}}), 3, false, {kOfferNew}, {}, C::End},
        {"DSP above", withD({{4, 2}}), kVersion, 3, false, {}, {}, C::GoOn},
        // Unsigned: a version byte of 200 is above every line, not below.
        {"MCU 200.0", withD({{2, 200}}), kVersion, 3, false, {}, {}, C::GoOn},
        {"QV offer, selection cancelled", qv, withV({{3, 6}}), 12, true, {kOfferNew}, {3}, C::End},
        {"QV model code above the count",
         withD({{1, 20}}),
         withV({{3, 6}}),
         12,
         true,
         {kOfferNew},
         {12},
         C::End},
        {"GM declined", withD({{6, 'G'}, {7, 'M'}}), kVersion, 3, false, {kOfferNew}, {}, C::End},
        {"GM with channel code 5",
         withD({{0, 5}, {6, 'G'}, {7, 'M'}}),
         kVersion,
         3,
         true,
         {kOfferNew},
         {},
         C::GoOn},
        {"GM with channel code 1",
         withD({{0, 1}, {6, 'G'}, {7, 'M'}}),
         kVersion,
         3,
         true,
         {kOfferNew},
         {4},
         C::End},
        {"GM with channel code 2",
         withD({{0, 2}, {6, 'G'}, {7, 'M'}}),
         kVersion,
         3,
         true,
         {kOfferNew},
         {0},
         C::End},
        {"GM with channel code 4",
         withD({{0, 4}, {6, 'G'}, {7, 'M'}}),
         kVersion,
         3,
         true,
         {kOfferNew},
         {1},
         C::End},
        {"link lost, declined",
         withD({{0, 0}, {6, 'G'}, {7, 'M'}}),
         kVersion,
         3,
         false,
         {kOfferLink},
         {},
         C::End},
        {"link lost, selection cancelled",
         withD({{0, 0}, {6, 'G'}, {7, 'M'}}),
         kVersion,
         3,
         true,
         {kOfferLink},
         {1},
         C::End},
        {"other family", withD({{6, 'X'}, {7, 'Y'}}), withV({{3, 9}}), 3, true, {}, {}, C::GoOn},
    };
    proc.ReloadCatalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.identity = c.d;
        // Each case starts from fresh scripted questions, with four answers, more than any case
        // asks for, so a surplus offer would still be answered and show up in asked.
        questions = ScriptedQuestions{};
        questions.answers.assign(4, c.yes);
        EXPECT_EQ(proc.FirmwareChecks(c.v, c.n), c.result);
        EXPECT_EQ(questions.asked, c.offers);
        EXPECT_EQ(questions.presets, c.presets);
    }
    // A cancelled selection never reaches the amplifier.
    EXPECT_TRUE(amp->Requests().empty());
}

TEST_F(Procedures, GmChannelCodeThreeKeepsThePreviousPreselection) {
    proc.ReloadCatalogue();
    questions.answers.assign(4, true);
    // Code 3 repeats the preselection left by the code before it: 4 after code 1, 0 after code 2,
    // giving 4, 4, 0, 0.
    for (const std::uint8_t code : std::initializer_list<std::uint8_t>{1, 3, 2, 3}) {
        state.identity = {code, 3, 1, 5, 1, 0, 'G', 'M'};
        EXPECT_EQ(proc.FirmwareChecks(kVersion, 3), DeviceProcedures::Checks::End);
    }
    EXPECT_EQ(questions.presets, (std::vector<std::uint16_t>{4, 4, 0, 0}));
}

TEST_F(Procedures, SelectionOutsideTheCatalogueCountsAsCancel) {
    state.identity = {4, 3, 1, 5, 1, 0, 'Q', 'V'};
    questions.answers = {true};
    questions.selection = 3;  // the catalogue has three entries
    VersionRecord newer = kVersion;
    newer[3] = 6;
    EXPECT_EQ(proc.FirmwareChecks(newer, 3), DeviceProcedures::Checks::End);
    EXPECT_TRUE(amp->Requests().empty());
    // Not even a busy message is logged, so a cancel is caught before the procedure starts its
    // work.
    EXPECT_TRUE(sink.Log().empty());
}

TEST_F(Procedures, LinkFailureDeclinedEndsTheConnectSequenceWithoutDownload) {
    // Channel code 0 in the GM family gives the link offer rather than the update offer.
    amp->SetIdentity({0, 3, 1, 5, 1, 0, 'G', 'M'});
    questions.answers = {false};
    EXPECT_FALSE(proc.ConnectSequence(kVersion, 3));
    EXPECT_EQ(questions.asked, std::vector<std::string>{kOfferLink});
    // Only the first request is sent before the declined offer ends the sequence.
    EXPECT_EQ(Commands(), "03");
    EXPECT_EQ(sink.Log(), (std::vector<std::string>{kLoading, "UM_BUSY"}));
    EXPECT_FALSE(state.connected);
}

// --- Firmware update --------------------------------------------------------------------------

// Distinct bytes, so the identity block shows which ones it took.
constexpr VersionRecord kUpdateVersion = {4, 0, 0x11, 0x12, 0x13, 0x14, 'Q', 'V', 0x21, 0x22};

TEST_F(Procedures, UpdateWritesBothStagesWithTheIdentityBlock) {
    struct Case {
        const char* name;
        std::size_t entry;
        std::vector<std::uint8_t> dsp;  // as the fixture wrote D2 and D3
        const char* mcuName;
        std::vector<std::uint8_t> mcu;
        const char* block;
    };
    // The 8-byte block takes bytes 0–1 from the chosen catalogue entry (04 03 for entry 1, 01 0B
    // for entry 2), the MCU version from the chosen line (11 12 or 21 22) and the DSP version and
    // family from bytes 4–7.
    const Case cases[] = {
        {"line 2, ClassAB", 1, Pattern(6000, 2), "E2", Pattern(30000, 5),
         "04 03 11 12 13 14 51 56"},
        {"line 3, ClassD Bass, code 11", 2, Pattern(5000, 3), "E3", Pattern(21000, 6),
         "01 0B 21 22 13 14 51 56"},
    };
    proc.ReloadCatalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFirmware(c.mcuName, c.mcu, 7000);
        // Counts taken here restrict the checks to what this case sent and slept.
        const std::size_t before = amp->Requests().size();
        const std::size_t sleepsBefore = clock.Sleeps().size();
        sink.Clear();

        EXPECT_TRUE(proc.UpdateFirmware(kUpdateVersion, c.entry, 12000));

        EXPECT_EQ(sink.Log(), (std::vector<std::string>{kUpdating, "UM_BUSY", kUpdateOk}));
        // DSP image, then MCU memory, then the last command. Nothing else goes out.
        EXPECT_EQ(Commands(before), "23 05 09");
        EXPECT_EQ(amp->DspFirmware(), c.dsp);
        std::vector<std::uint8_t> expected = c.mcu;
        const auto block = test::Bytes(c.block);
        // The block overwrites bytes 20728–20735 of the MCU image, so the image must reach 20736
        // bytes. The 20735-byte case in the next test is refused.
        std::copy(block.begin(), block.end(), expected.begin() + 20728);
        EXPECT_EQ(amp->ReadMemory(0, expected.size()), expected);
        EXPECT_EQ(Hex(amp->Identity().data(), 8), c.block);
        const std::vector<std::int64_t> sleeps(
            clock.Sleeps().begin() + static_cast<long>(sleepsBefore), clock.Sleeps().end());
        // A 15000 pause after the DSP stage plus the 12000 passed as the last argument, which
        // follows the MCU stage.
        EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), std::int64_t{0}), 15000 + 12000);
        EXPECT_FALSE(state.busy);
    }
}

TEST_F(Procedures, UpdateStopsAtTheFailingStage) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* commands;
        std::int64_t paused;
    };
    // Failures before or during the DSP write pause 0. Once the DSP stage succeeds, its 15000
    // pause is taken even when the MCU stage then fails before sending anything.
    const Case cases[] = {
        {"DSP files missing", [&] { fs::remove(FirmwarePairPath(folder, "D2").r0); }, "", 0},
        {"DSP image over 8192 bytes", [&] { WriteFirmware("D2", Pattern(8193, 1), 8000); }, "", 0},
        {"DSP image refused", [&] { amp->InjectFault(CMD_WRITE_FIRMWARE, Fault::ErrorStatus); },
         "23", 0},
        {"MCU files missing", [&] { fs::remove(FirmwarePairPath(folder, "E2").r1); }, "23", 15000},
        {"MCU image over one frame", [&] { WriteFirmware("E2", Pattern(65532, 1), 30000); }, "23",
         15000},
        {"MCU image without the identity block",
         [&] { WriteFirmware("E2", Pattern(20735, 1), 20000); }, "23", 15000},
        {"MCU image refused", [&] { amp->InjectFault(CMD_WRITE_MEMORY, Fault::ErrorStatus); },
         "23 05", 15000},
    };
    proc.ReloadCatalogue();
    // A refused memory write waits out its 200-s time-out in one-millisecond polls.
    socket.SetPollIntervalMs(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        amp->ClearFaults();
        // Every case restores valid pairs and clears faults first, so each spoils exactly one
        // thing.
        WriteFirmware("D2", Pattern(6000, 2), 4000);
        WriteFirmware("E2", Pattern(30000, 5), 7000);
        c.spoil();
        const std::size_t before = amp->Requests().size();
        const std::size_t sleepsBefore = clock.Sleeps().size();
        sink.Clear();

        // The 15000 argument is never reached: the paused sums show only the DSP stage's pause.
        EXPECT_FALSE(proc.UpdateFirmware(kUpdateVersion, 1, 15000));

        EXPECT_EQ(sink.Log(), (std::vector<std::string>{kUpdating, "UM_BUSY", kUpdateFail}));
        EXPECT_EQ(Commands(before), c.commands);
        const std::vector<std::int64_t> sleeps(
            clock.Sleeps().begin() + static_cast<long>(sleepsBefore), clock.Sleeps().end());
        EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), std::int64_t{0}), c.paused);
        EXPECT_FALSE(state.busy);
    }
}

// A worker being stopped cancels its socket; no pause may hold it up then.
TEST_F(Procedures, StoppingTheWorkerCutsPausesShort) {
    proc.ReloadCatalogue();
    // Cancels at the first pause, so only one pause is recorded and the update reports failure.
    clock.onSleep = [this](std::size_t) { socket.Cancel(); };
    EXPECT_FALSE(proc.UpdateFirmware(kUpdateVersion, 1, 15000));
    EXPECT_EQ(clock.Sleeps(), std::vector<std::int64_t>{50});
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{kUpdating, kUpdateFail}));

    // The pauses after a failed download and between the attempts.
    socket.ResetCancel();
    amp->InjectFault(CMD_READ_MEMORY, Fault::WrongEcho);
    // The callback still cancels at the first pause here, so this sequence adds just one more
    // pause of 50.
    EXPECT_FALSE(proc.ConnectSequence(kVersion, 3));
    EXPECT_EQ(clock.Sleeps(), (std::vector<std::int64_t>{50, 50}));
}

TEST_F(Procedures, AcceptedOfferUpdatesThenConnects) {
    VersionRecord version = kVersion;
    version[3] = 6;  // line 2 is 1.6: the amplifier's 1.5 is below it
    questions.answers = {true};
    questions.selection = 1;

    // The accepted offer runs an update inside the sequence, then the identity is read again and
    // the setups are downloaded.
    ASSERT_TRUE(proc.ConnectSequence(version, 3));

    EXPECT_EQ(questions.asked, std::vector<std::string>{kOfferNew});
    EXPECT_EQ(questions.presets, std::vector<std::uint16_t>{3});
    EXPECT_EQ(questions.catalogueSizes, std::vector<std::size_t>{3});
    EXPECT_EQ(sink.Log(),
              (std::vector<std::string>{kLoading, "UM_BUSY", kUpdating, "UM_BUSY", kUpdateOk,
                                        "UM_BUSY", kGetOk, "UM_SETUPS_LOADED"}));
    // The second 03 follows the update, which is why the identity below shows the new version.
    EXPECT_EQ(Commands(), "03 23 05 09 03 06 06 06 06 07");
    // The new firmware reports the version written with it.
    EXPECT_EQ(Hex(state.identity.data(), 8), "04 03 01 06 01 00 51 56");
    EXPECT_TRUE(SameBytes(Current(), SimImage()));
    EXPECT_TRUE(state.connected);
    // One 15000 pause after the DSP stage and one after the MCU stage.
    EXPECT_EQ(SumOfSleeps(clock), 15000 + 15000);
}

TEST_F(Procedures, UpdateOnDemandUpdatesAndDownloadsWithoutConnecting) {
    VersionRecord version = kVersion;
    version[1] = 2;

    questions.answers = {false};
    proc.UpdateOnDemand(version);
    EXPECT_EQ(questions.asked, std::vector<std::string>{kOfferNew});
    // A declined offer sends nothing at all.
    EXPECT_TRUE(amp->Requests().empty());

    questions = ScriptedQuestions{};
    questions.answers = {true};
    questions.selection = 1;
    // The MCU image rewrites the active setup byte too.
    auto memory = TemplateMemory(3);
    // Byte 20591 holds the active setup. The download's final request then carries 03.
    memory[20591] = 3;
    WriteTemplate("E2", memory);
    proc.UpdateOnDemand(version);

    EXPECT_EQ(questions.presets, std::vector<std::uint16_t>{1});  // entry 0's model code
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{kUpdating, kUpdateOk, kGetOk}));
    EXPECT_EQ(Commands(), "23 05 09 03 06 06 06 06 07");
    EXPECT_EQ(Hex(amp->Requests().back().payload), "03");
    EXPECT_TRUE(SameBytes(Current(), SimImage()));
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(SumOfSleeps(clock), 15000 + 12000);
}

}  // namespace
}  // namespace vantrel
