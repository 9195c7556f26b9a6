/*
 * Runs the command-line tool in-process through RunCli against a virtual amplifier on a local
 * port, and captures the exit code, standard output and standard error of each run. The fixture
 * starts a fresh amplifier for every test. Run points the tool at it with an --adaptor option
 * unless a test gives its own address or must not reach the amplifier. Tests check the printed
 * text, the exit code (0 for success, 1 for a failure at run time, 2 for a usage error), the
 * amplifier's memory and levels, and its record of Requests, which shows whether a command reached
 * the link at all. Transfer tests first build a data folder holding the settings, catalogue and
 * download template that store and download read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Cli.h"
#include "core/response/ExactResponse.h"
#include "core/link/CDSPSocket.h"
#include "core/model/DeviceImage.h"
#include "core/model/PresetFile.h"
#include "core/model/Scales.h"
#include "core/model/SetupTransfer.h"
#include "core/model/TuneExchange.h"
#include "sim/VirtualAmplifier.h"
#include "support/FakeClock.h"
#include "support/ReservedPort.h"
#include "support/TempFolder.h"
#include "support/TemplateFolder.h"

namespace vantrel {
namespace {

using sim::Fault;

class CliTest : public ::testing::Test {
protected:
    // Port 0 leaves the choice of port to the system, and Run reads back the port in use from
    // Port(). A failed start is only recorded, so the test goes on and then fails at its own
    // checks.
    CliTest() : clock(5000) {
        sim::SimOptions options;
        options.port = 0;
        amp = std::make_unique<sim::VirtualAmplifier>(options);
        EXPECT_TRUE(amp->Start());
    }

    // What one run of the tool produced: its exit code and the full text written to each stream.
    struct Result {
        int code;
        std::string out, err;
    };
    // args is taken by value, so prepending the adaptor never alters the caller's list. The
    // fixture amplifier's address goes ahead of the command, which is where the usage cases show
    // global options go. Every run in a test gets the same FakeClock.
    Result Run(std::vector<std::string> args, bool withAdaptor = true) {
        if (withAdaptor) {
            args.insert(args.begin(), {"--adaptor", "127.0.0.1:" + std::to_string(amp->Port())});
        }
        std::ostringstream out, err;
        const int code = RunCli(args, out, err, clock);
        return {code, out.str(), err.str()};
    }

    test::FakeClock clock;
    std::unique_ptr<sim::VirtualAmplifier> amp;
};

// Numbers may be decimal or 0x-prefixed. 0x5068 is 20584, one byte before 20585, so the two reads
// overlap: the second byte of the ff 01 answer is the first byte of the six-byte read. Channel
// 0xF0 on set-level is treated as the noise killer, not as a channel.
TEST_F(CliTest, CommandsPrintWhatTheAmplifierAnswers) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"identify"}, "channels=4 model=3 mcu=1.5 dsp=1.0 family=QV\n"},
        {{"status"}, "voltage=12.4 V temperature=45 C running=1230 m protection=off\n"},
        {{"read", "20585", "6"}, "01 02 03 04 05 06\n"},
        {{"read", "0x5068", "0x2"}, "ff 01\n"},
        {{"load-setup", "4"}, "Load setup OK.\n"},
        {{"set-level", "3", "9"}, "CH3 Set channel level OK.\n"},
        {{"set-level", "0xF0", "255"}, "Set Noise Killer OK.\n"},
        {{"noise-killer", "0"}, "Set Noise Killer OK.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // Setups and channels are 1-based on the command line and 0-based in the amplifier. load-setup
    // 4 leaves 3 at the active-setup address, and set-level 3 9 lands in Levels()[2]. The noise
    // killer reads 0 because noise-killer 0 ran after the set-level that turned it on.
    EXPECT_EQ(amp->ReadMemory(sim::kActiveSetupAddress, 1)[0], 3);
    EXPECT_EQ(amp->Levels()[2], 9);
    EXPECT_EQ(amp->ReadMemory(sim::kNoiseKillerAddress, 1)[0], 0);
}

// Six faults times six commands gives 36 runs. set-level and noise-killer both use CMD_SET_LEVEL,
// so the same fault is armed on the same command code for both. rfind(text, 0) == 0 is a
// starts-with test, so only the start of each message is fixed.
TEST_F(CliTest, EveryInjectedFaultIsReportedAsFailure) {
    struct Case {
        std::vector<std::string> args;
        std::uint8_t command;
        const char* text;
    } cases[] = {
        {{"identify"}, CMD_IDENTIFY, "Communication fail, please retry.\n"},
        {{"status"}, CMD_READ_STATUS, "status: no valid reply"},
        {{"read", "20585", "6"}, CMD_READ_MEMORY, "read: no valid reply"},
        {{"load-setup", "2"}, CMD_LOAD_SETUP, "Load setup fail!\n"},
        {{"set-level", "6", "1"}, CMD_SET_LEVEL, "CH6 Set channel level fail.\n"},
        {{"noise-killer", "255"}, CMD_SET_LEVEL, "Set Noise Killer fail!\n"},
    };
    for (Fault fault : {Fault::WrongCheck, Fault::WrongEnd, Fault::NoReply, Fault::CloseMidReply,
                        Fault::ZeroLength, Fault::ErrorStatus}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(sim::FaultName(fault)) + " " + c.args[0]);
            // The fault is armed on the command code just before its run, with a count of 1.
            amp->InjectFault(c.command, fault, 1);
            const Result r = Run(c.args);
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.out.empty()) << r.out;
            // An error status on identify is the one case with its own message, and that message
            // names the status byte the amplifier sent.
            if (fault == Fault::ErrorStatus && c.command == CMD_IDENTIFY) {
                EXPECT_EQ(r.err, "identify: the amplifier answered with error status 0x01\n");
            } else {
                EXPECT_EQ(r.err.rfind(c.text, 0), 0u) << r.err;
            }
        }
    }
}

// Stray bytes are injected for code 0xFF rather than for a listed command. Both identify and read
// must still succeed, and the read must return its exact bytes, so the reply reader gets past
// bytes that come before a reply.
TEST_F(CliTest, StrayBytesBeforeTheReplyDoNotMatter) {
    amp->InjectFault(0xFF, Fault::StrayBytes);
    EXPECT_EQ(Run({"identify"}).code, 0);
    EXPECT_EQ(Run({"read", "20585", "6"}).out, "01 02 03 04 05 06\n");
}

// Setups and channels count from 1 as in the window; every argument is held to its range, and the
// message names the range, before anything touches the link or the data folder.
TEST_F(CliTest, UsageErrorsNameTheRangeAndExitTwoWithoutTouchingTheLink) {
    // The temporary folder exists, but missingDir is never created and preset is never written, so
    // both are paths the parser must refuse or never reach.
    const test::TempFolder folder("vantrel-cli");
    const std::string missingDir = (folder / "no-such-folder").string();
    const std::string preset = (folder / "A.dat").string();
    // Each case expects exit 2, no standard output, and this text somewhere in standard error.
    // Limits are checked on the whole range: read 65535 2 would cover 65535 and 65536, one past
    // the last address. --model-index 200 is checked against the catalogue in the build data
    // folder.
    struct Case {
        std::vector<std::string> args;
        std::string err;  // a part of standard error
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--bogus", "identify"}, "unknown option --bogus"},
        {{"--adaptor"}, "--adaptor needs HOST[:PORT]"},
        {{"--adaptor", "127.0.0.1:99999", "identify"}, "PORT 1..65535"},
        {{"--data-dir"}, "--data-dir needs DIR"},
        {{"--data-dir", missingDir, "identify"}, "no folder '" + missingDir + "'"},
        {{"--data-dir", missingDir, "download", preset}, "no folder"},
        {{"identify", "extra"}, "identify takes no arguments"},
        {{"read", "70000", "1"}, "ADDRESS must be 0..65535"},
        {{"read", "65535", "2"}, "runs past address 65535"},
        {{"read", "0", "0"}, "COUNT must be 1..65531"},
        {{"load-setup"}, "load-setup takes N (setup 1..4)"},
        {{"load-setup", "0"}, "N must be 1..4"},
        {{"load-setup", "5"}, "N must be 1..4"},
        {{"set-level", "0", "255"}, "CHANNEL must be 1..6"},
        {{"set-level", "7", "1"}, "CHANNEL must be 1..6"},
        {{"set-level", "1", "17"}, "LEVEL must be 0..16"},
        {{"set-level", "1", "255"}, "LEVEL must be 0..16"},
        {{"set-level", "1", "-1"}, "LEVEL must be 0..16"},
        {{"set-level", "0xF0", "7"}, "VALUE must be 0 (off) or 255 (on)"},
        {{"noise-killer", "7"}, "VALUE must be 0 (off) or 255 (on)"},
        {{"switch", "0"}, "switch: N must be 1..4"},
        {{"switch", "5"}, "switch: N must be 1..4"},
        {{"switch"}, "switch: takes N (setup 1..4)"},
        {{"store", preset, "--activate", "0"}, "--activate needs a setup N, 1..4"},
        {{"store", preset, "--activate", "5"}, "--activate needs a setup N, 1..4"},
        {{"download", preset, "--model-index"}, "--model-index needs a catalogue entry K"},
        {{"--data-dir", VANTREL_BUILD_DATA_DIR, "download", preset, "--model-index", "200"},
         "--model-index K must be 0.."},
        {{"download"}, "download: takes one argument: PRESET"},
        {{"firmware-update", "--yes"}, "needs --model-index K"},
        {{"analyze", "--seconds", "5", "--out", preset}, "analyze: takes CHANNEL (1..6) or all"},
        {{"analyze", "7", "--seconds", "5", "--out", preset}, "CHANNEL must be 1..6 or all"},
        {{"analyze", "1", "2", "--seconds", "5", "--out", preset}, "takes one CHANNEL"},
        {{"analyze", "all", "--out", preset}, "needs --seconds S"},
        {{"analyze", "all", "--seconds", "0.5", "--out", preset}, "--seconds must be 1..3600"},
        {{"analyze", "all", "--seconds", "5"}, "needs --out FILE"},
        {{"analyze", "1", "--seconds", "5", "--out", preset, "--averaging", "quick"},
         "--averaging must be fast, medium, slow or forever"},
        {{"analyze", "1", "--seconds", "5", "--out", preset, "--smoothing", "24"},
         "--smoothing must be 3, 6, 12 or 0"},
        {{"analyze", "1", "--seconds", "5", "--out", preset, "--level", "-10"},
         "unknown option --level"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        // Cases that begin with --adaptor test that option itself, so the fixture must not prepend
        // a working address ahead of it.
        const bool ownAdaptor = !c.args.empty() && c.args[0] == "--adaptor";
        const Result r = Run(c.args, !ownAdaptor);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // This is checked after the whole loop: no case reached the amplifier or created the folder.
    EXPECT_TRUE(amp->Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(missingDir));
    // --help runs with no adaptor at all and still succeeds.
    EXPECT_EQ(Run({"--help"}, false).code, 0);
}

// A link that fails names the address it tried, after the tool's own result text; here nothing
// listens on the port, and the message says so.
TEST_F(CliTest, AFailedConnectionNamesTheAddressTried) {
    // ReservedPort yields a local port with nothing listening on it. Port 0 would mean none was
    // reserved, and the test cannot go on without one.
    const test::ReservedPort nobody;
    ASSERT_NE(nobody.Port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(nobody.Port());
    const test::TempFolder folder("vantrel-cli");
    const std::string preset = (folder / "A.dat").string();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"identify"},
             {"status"},
             {"load-setup", "1"},
             {"set-level", "1", "16"},
             {"noise-killer", "on"},
             {"--data-dir", VANTREL_BUILD_DATA_DIR, "download", preset},
             {"--data-dir", VANTREL_BUILD_DATA_DIR, "switch", "2"},
         }) {
        // The address under test comes first, and the fixture's own adaptor is left out.
        std::vector<std::string> line = {"--adaptor", address};
        line.insert(line.end(), args.begin(), args.end());
        SCOPED_TRACE(line.back());
        const Result r = Run(line, false);
        // Each command fails with exit 1, and its message names the exact host and port it tried.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("nothing listens at " + address + " (the connection was refused)"),
                  std::string::npos)
            << r.err;
    }
    // The failed download left no preset file behind.
    EXPECT_FALSE(std::filesystem::exists(preset));
}

// With no --adaptor, the tool takes the amplifier's address from INI/InitFile.dat under the data
// folder. The [Server] section written here uses CRLF line ends and the fixture's port, so a
// successful identify shows the file was read.
TEST_F(CliTest, AdaptorComesFromTheSettingsFileInTheDataFolder) {
    const test::TempFolder dir("vantrel-cli");
    std::filesystem::create_directories(dir / "INI");
    dir.Put("INI/InitFile.dat",
            "[Server]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(amp->Port()) + "\r\n");
    const Result r = Run({"--data-dir", dir.Path().string(), "identify"}, false);
    EXPECT_EQ(r.code, 0) << r.err;
}

// The shipped settings and catalogue, and the download template of the virtual amplifier, in
// `data`.
void MakeTransferDataFolder(const std::filesystem::path& data) {
    namespace fs = std::filesystem;
    // INI gets the settings and model catalogue copied from the build data folder, overwriting any
    // copy already there. PNGRes gets the E2 template pair, whose files the transfer test's
    // messages show as PNGRes/E2.r0 and E2.r1.
    fs::create_directories(data / "INI");
    fs::create_directories(data / "PNGRes");
    const fs::path built = VANTREL_BUILD_DATA_DIR;
    for (const char* file : {"INI/InitFile.dat", "INI/DeviceModels.dat"}) {
        fs::copy_file(built / file, data / file, fs::copy_options::overwrite_existing);
    }
    test::WriteTemplate(data, "E2", test::TemplateMemory(3));
}

// A whole-configuration command that fails for want of a file says which, on standard error.
TEST_F(CliTest, TransferFailuresNameWhatFailed) {
    namespace fs = std::filesystem;
    const test::TempFolder folder("vantrel-cli");
    const fs::path& data = folder.Path();
    MakeTransferDataFolder(data);
    const fs::path preset = data / "INI" / "Kept.dat";
    // Run also prepends the fixture's adaptor here, ahead of --data-dir.
    const Result downloaded = Run({"--data-dir", data.string(), "download", preset.string()});
    ASSERT_EQ(downloaded.code, 0) << downloaded.err;
    // The window's save progress means nothing for a local file.
    EXPECT_NE(downloaded.out.find("Get setup data OK."), std::string::npos) << downloaded.out;
    EXPECT_EQ(downloaded.out.find("Save"), std::string::npos) << downloaded.out;
    EXPECT_EQ(downloaded.out.find("Being Saved"), std::string::npos) << downloaded.out;

    // A folder where the preset should go, a preset in a folder that does not exist.
    fs::create_directories(data / "INI" / "Folder.dat");
    // Both targets fail only at the write: one is a directory named Folder.dat, the other a file
    // in a folder that does not exist. Standard output still reports the setup data as fetched, so
    // the amplifier was read before the write failed, and the error names the exact target.
    for (const fs::path& target : {data / "INI" / "Folder.dat", data / "missing" / "A.dat"}) {
        SCOPED_TRACE(target.string());
        const Result r = Run({"--data-dir", data.string(), "download", target.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("download: cannot write the preset file " + target.string()),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("Get setup data OK."), std::string::npos) << r.out;
    }

    // A preset that does not exist makes store fail with exit 1 at the read.
    const Result unreadable =
        Run({"--data-dir", data.string(), "store", (data / "none.dat").string()});
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_NE(unreadable.err.find("store: cannot read the preset file"), std::string::npos);

    // Without the template pair neither a store nor a download can begin.
    fs::remove(data / "PNGRes" / "E2.r1");
    // Requests made so far are counted, so the check below looks only at those from the two failed
    // commands.
    const std::size_t before = amp->Requests().size();
    for (const char* command : {"store", "download"}) {
        SCOPED_TRACE(command);
        const Result r = Run({"--data-dir", data.string(), command, preset.string()});
        EXPECT_EQ(r.code, 1);
        // Removing E2.r1 alone is enough to stop both commands, and the message names both halves
        // of the pair.
        EXPECT_NE(r.err.find(std::string(command) + ": cannot read the download template " +
                             (data / "PNGRes" / "E2.r0").string() + " and " +
                             (data / "PNGRes" / "E2.r1").string()),
                  std::string::npos)
            << r.err;
    }
    const auto requests = amp->Requests();
    // None of the new requests is a memory write, so a store with a missing template stops before
    // writing anything.
    for (std::size_t i = before; i < requests.size(); ++i) {
        EXPECT_NE(requests[i].command, CMD_WRITE_MEMORY) << "a store began without its template";
    }
}

// Reads the whole file as raw bytes, so comparisons are exact; a file that cannot be opened reads
// as an empty string.
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 0x10000 is 65536 bytes, the whole 0..65535 address range that the read command accepts.
std::vector<std::uint8_t> WholeMemory(const sim::VirtualAmplifier& amp) {
    return amp.ReadMemory(0, 0x10000);
}

// A tune on the amplifier's own grids that one decimal cannot hold (delays of 1.84 and 2.94 ms,
// custom points at 1514 and 52.5 Hz, crossovers at 85 and 3311 Hz) goes through a preset file and
// back into the amplifier unchanged: download, store, download gives the same file and the same
// memory.
TEST_F(CliTest, DownloadStoreDownloadKeepsTheAmplifierAndTheFile) {
    namespace fs = std::filesystem;
    // The tune is put into the amplifier directly, bypassing the tool, and its whole memory is
    // then kept as the byte reference.
    const test::TempFolder folder("vantrel-cli");
    const fs::path& data = folder.Path();
    MakeTransferDataFolder(data);

    // The tune goes straight into the amplifier's image, as the window's edits would put it.
    ParameterModel start;
    InitSetups(start);
    SetupArray tune = start.Setups;
    // tune[1].Channels[2] is setup 2, channel 3 counted from 1; b below is setup 4, channel 1.
    ChannelRecord& a = tune[1].Channels[2];
    a.DelayOn = 1;
    // Each value is snapped to the amplifier's grid by the Quantize helpers, so the round trip can
    // be compared for exact equality.
    a.DelayTime = QuantizeDelayTime(1.84);
    a.HighPassOn = 1;
    a.HighPassFreq = QuantizeCrossoverFreq(85, 0);
    a.CustomEQ[0] = {QuantizeCrossoverFreq(1500, 0), -6.5f, 4.3f, 0};
    a.CustomEQ[2].Freq = QuantizeCrossoverFreq(52.5, 0);
    ChannelRecord& b = tune[3].Channels[0];
    b.DelayOn = 1;
    b.DelayTime = QuantizeDelayTime(2.94);
    b.LowPassOn = 1;
    b.LowPassFreq = QuantizeCrossoverFreq(3300, 0);
    // image starts zeroed and then takes the amplifier's current image, so StoreConversion works
    // on the amplifier's present bytes rather than on zeros.
    DeviceImage image{};
    const std::vector<std::uint8_t> before = amp->ReadMemory(kDeviceImageAddress, kDeviceImageSize);
    std::copy(before.begin(), before.end(), image.begin());
    SetupArray worker = tune;
    StoreConversion(tune, worker, image, 4);
    // The converted image is written back in one piece, and tuned captures the full 64 KiB after
    // it.
    amp->WriteMemory(kDeviceImageAddress, image.data(), image.size());
    const std::vector<std::uint8_t> tuned = WholeMemory(*amp);

    // Each command runs with this data folder and must exit 0; a failure prints the command and
    // its error.
    const auto run = [&](const char* command, const fs::path& preset) {
        const Result r = Run({"--data-dir", data.string(), command, preset.string()});
        EXPECT_EQ(r.code, 0) << command << ": " << r.err;
    };
    const fs::path first = folder / "first.dat";
    run("download", first);
    ParameterModel model;
    // Loading the first download back gives exactly the quantized values, not values rounded to
    // one decimal.
    ASSERT_TRUE(LoadPresetFile(model, first));
    EXPECT_EQ(model.Setups[1].Channels[2].DelayTime, a.DelayTime);
    EXPECT_EQ(model.Setups[1].Channels[2].HighPassFreq, a.HighPassFreq);
    EXPECT_EQ(model.Setups[1].Channels[2].CustomEQ[0].Freq, a.CustomEQ[0].Freq);
    EXPECT_EQ(model.Setups[1].Channels[2].CustomEQ[2].Freq, a.CustomEQ[2].Freq);
    EXPECT_EQ(model.Setups[3].Channels[0].DelayTime, b.DelayTime);
    EXPECT_EQ(model.Setups[3].Channels[0].LowPassFreq, b.LowPassFreq);

    // The tuned values' words are back as they were; the channels left at their start values
    // reach their grids with this first store.
    run("store", first);
    const std::vector<std::uint8_t> stored = WholeMemory(*amp);
    // Compares count bytes of one field in one setup between the memory after the first store and
    // the tuned reference. The field is addressed as the image base, plus the setup's offset, plus
    // the field's offset within the setup.
    const auto expectSameBytes = [&](const char* what, int setup, std::size_t offset,
                                     std::size_t count) {
        const std::size_t at = kDeviceImageAddress + SetupImageOffset(setup) + offset;
        EXPECT_TRUE(
            std::equal(stored.begin() + at, stored.begin() + at + count, tuned.begin() + at))
            << what << " of setup " << setup << " changed";
    };
    expectSameBytes("CH3 delay", 1, DelayPairOffset(2), kPairSize);
    // Point 1 was fully set and spans three pairs. Only the frequency of point 3 was changed, so
    // only that pair is compared.
    expectSameBytes("CH3 point 1", 1, CustomPointOffset(2, 0), 3 * kPairSize);
    expectSameBytes("CH3 point 3 frequency", 1, CustomPointOffset(2, 2) + kPointFreqPair,
                    kPairSize);
    expectSameBytes("CH3 high-pass", 1, HighPassOffset(2), kCrossoverBlockSize);
    expectSameBytes("CH1 delay", 3, DelayPairOffset(0), kPairSize);
    expectSameBytes("CH1 low-pass", 3, LowPassOffset(0), kCrossoverBlockSize);

    // From then on the file and the amplifier stay exactly as they are.
    const fs::path second = folder / "second.dat";
    run("download", second);
    // The second download matches the first file byte for byte. Storing it again leaves memory
    // equal to stored, and a further download still matches.
    EXPECT_TRUE(FileText(first) == FileText(second));
    run("store", second);
    EXPECT_TRUE(WholeMemory(*amp) == stored);
    run("download", second);
    EXPECT_TRUE(FileText(first) == FileText(second));
}

// A file with none of a preset's sections is no preset: the amplifier keeps its four setups.
TEST_F(CliTest, StoreRefusesAFileThatIsNoPreset) {
    namespace fs = std::filesystem;
    const test::TempFolder folder("vantrel-cli");
    const fs::path& data = folder.Path();
    MakeTransferDataFolder(data);
    // 5000 bytes come from a fixed-seed xorshift generator, so the noise is the same on every run
    // and a failure can be reproduced.
    std::string noise(5000, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    // One file of random bytes and one empty file, each paired with the reason its message must
    // give.
    const std::pair<fs::path, std::string> cases[] = {
        {folder.Put("random.dat", noise), "it is not a preset"},
        {folder.Put("empty.dat", ""), "it is empty, not a preset"},
    };
    const std::vector<std::uint8_t> memory = WholeMemory(*amp);
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file.filename().string());
        const Result r = Run({"--data-dir", data.string(), "store", file.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // Standard error must begin with the program name, the command, the file and the reason,
        // and must also say somewhere that nothing was sent.
        EXPECT_EQ(r.err.rfind("vantrel-cli: store: cannot read the preset file " + file.string() +
                                  ": " + reason,
                              0),
                  0u)
            << r.err;
        EXPECT_NE(r.err.find("nothing was sent to the amplifier"), std::string::npos) << r.err;
    }
    // Memory is unchanged, and no request of any kind was made, not even a read.
    EXPECT_TRUE(WholeMemory(*amp) == memory);
    EXPECT_TRUE(amp->Requests().empty());
}

// A preset whose setup 2, channel 3 holds a tune; the other channels keep their start values.
struct PresetWithTune {
    // Setups[2].Channels[3] is setup 3, channel 4 in the tool's 1-based numbering, which is what
    // the commands below pass.
    explicit PresetWithTune(const test::TempFolder& folder) : file(folder / "Tune.dat") {
        InitSetups(model);
        model.ChannelNum = 6;
        ChannelRecord& ch = model.Setups[2].Channels[3];
        ch.HighPassOn = 1;
        ch.HighPassFreq = QuantizeCrossoverFreq(80, 0);
        ch.HighPassSlope = 24;
        ch.CustomEQ[0] = {QuantizeEqFreq(1000), -3.0f, 4.5f, 0};
        ch.DelayOn = 1;
        ch.DelayTime = 1.5f;
        ch.Trim = 2.0f;
        // After the save and reload, model holds the file's values, so tests can compare a
        // command's output with the core functions applied to it.
        EXPECT_TRUE(SavePresetFile(model, file));
        // The model becomes what a command reads back.
        EXPECT_TRUE(LoadPresetFile(model, file));
    }
    ParameterModel model;
    std::filesystem::path file;
};

// The expected text comes from the core export functions, labelled with the preset's file name
// rather than its full path. The setup may be given as 0x3. The camilladsp form exports the whole
// setup with six channels.
TEST_F(CliTest, ExportWritesAChannelOrASetupWithoutTouchingTheLink) {
    const test::TempFolder folder("vantrel-cli");
    const PresetWithTune preset(folder);
    const std::string p = preset.file.string();
    const SetupRecord& setup = preset.model.Setups[2];
    const ChannelRecord& ch = setup.Channels[3];
    struct Case {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"export", p, "3", "4", "rew"},
         ExportChannelEq(ch, EqFileFormat::Rew, "Tune.dat, setup 3, channel 4")},
        {{"export", p, "0x3", "4", "apo"},
         ExportChannelEq(ch, EqFileFormat::Apo, "Tune.dat, setup 3, channel 4")},
        {{"export", p, "3", "camilladsp"}, ExportCamillaDsp(setup, 6, "Tune.dat, setup 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // No adaptor is given, and the final Requests check shows that export never opens the
        // link.
        const Result r = Run(c.args, false);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.text);

        // A trailing path sends the same text to that file and leaves standard output empty.
        std::vector<std::string> toFile = c.args;
        toFile.push_back((folder / "out.txt").string());
        const Result f = Run(toFile, false);
        EXPECT_EQ(f.code, 0) << f.err;
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(FileText(folder / "out.txt"), c.text);
    }
    EXPECT_TRUE(amp->Requests().empty());
}

TEST_F(CliTest, ImportRewritesOnlyItsChannelAndPrintsWhatItDid) {
    const test::TempFolder folder("vantrel-cli");
    const PresetWithTune preset(folder);
    const std::string eq =
        "Preamp: -4 dB\n"
        "Filter 1: ON PK Fc 125 Hz Gain -20 dB Q 3\n"
        "Filter 2: OFF PK Fc 500 Hz Gain 2 dB Q 3\n"
        "Filter 3: ON LP Fc 3000 Hz\n";
    const std::filesystem::path eqFile = folder.Put("eq.txt", eq);
    // No --format is given; the summary line reports the file as apo.
    const Result r =
        Run({"import", preset.file.string(), "3", "4", eqFile.string(), "--into", "bands"}, false);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Filter 2: OFF, skipped\n"
              "Band 6 (125 Hz): -20 dB from the filters limited to -15 dB (band range -15..+6 dB)\n"
              "Imported 3 filters into setup 3 channel 4 (graphic bands, apo file)\n");
    EXPECT_EQ(r.err, "");

    // The preset is the one the core import gives, written as the window would write it.
    ParameterModel expected = preset.model;
    ChannelRecord& ch = expected.Setups[2].Channels[3];
    ch = ImportChannelEq(eq, EqFileFormat::Apo, ch, EqImportTarget::Bands, 0).channel;
    // EQBand[5] is band 6. The low-pass comes from filter 3, and trim moves from the preset's 2 dB
    // to 4 dB.
    EXPECT_EQ(ch.EQBand[5].Gain, -15.0f);
    EXPECT_EQ(ch.LowPassOn, 1);
    EXPECT_EQ(ch.Trim, 4.0f);
    EXPECT_TRUE(SavePresetFile(expected, folder / "Expected.dat"));
    EXPECT_EQ(FileText(preset.file), FileText(folder / "Expected.dat"));
    // Import works on files only and never on the amplifier.
    EXPECT_TRUE(amp->Requests().empty());
}

// The response of the preset's channel 3 in setup 2 (a 24 dB high-pass at 80 Hz, a -3 dB point
// at 1 kHz, 2 dB of trim, 1.5 ms of delay) at 20 Hz, 200 Hz, 2 kHz and 20 kHz, from the same
// decoding the curves use.
TEST_F(CliTest, ResponsePrintsTheChannelAsTheAmplifierRunsIt) {
    const test::TempFolder folder("vantrel-cli");
    const PresetWithTune preset(folder);
    // --points 4 yields four data lines, at 20 Hz, 200 Hz, 2 kHz and 20 kHz. The first output line
    // is a label naming file, setup and channel, and the second is read past without checks.
    const Result r = Run({"response", preset.file.string(), "3", "4", "--points", "4"}, false);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("# Tune.dat, setup 3, channel 4", 0), 0u) << line;
    std::getline(lines, line);
    // The reference decodes the loaded preset's setup with six channels and asks ExactResponse for
    // each frequency. The printed phase is in degrees, so the reference's radians are converted
    // before comparing.
    const ExactSetup exact = DecodeExactSetup(preset.model.Setups[2], 6);
    for (const double hz : {20.0, 200.0, 2000.0, 20000.0}) {
        ASSERT_TRUE(std::getline(lines, line));
        double f = 0, db = 0, degrees = 0;
        std::istringstream(line) >> f >> db >> degrees;
        const ExactValue v = ExactResponse(exact.Channels[3], hz);
        EXPECT_NEAR(f, hz, 0.01);
        EXPECT_NEAR(db, v.Db, 0.001) << line;
        EXPECT_NEAR(degrees, v.PhaseRad * 180.0 / 3.14159265358979, 0.01) << line;
    }
    // 20 Hz is two octaves below a fourth-order high-pass: about 48 dB down (and 2 dB of trim).
    std::istringstream first(r.out.substr(r.out.find("\n20.00") + 1));
    double f = 0, db = 0;
    first >> f >> db;
    EXPECT_NEAR(db, -50.0, 1.0);
    // No fifth data line follows.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(CliTest, ExchangeUsageErrorsExitTwoAndFailuresOne) {
    const test::TempFolder folder("vantrel-cli");
    const PresetWithTune preset(folder);
    const std::string p = preset.file.string();
    const std::string eq =
        folder.Put("eq.txt", "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n").string();
    // This file's only line is an LS filter, a type import does not support, so nothing in it can
    // be used.
    const std::string useless = folder.Put("useless.txt", "Filter 1: ON LS Fc 100 Hz\n").string();
    const std::string missing = (folder / "missing.txt").string();
    const std::string notes = folder.Put("notes.dat", "Call the customer on Monday.\n").string();
    // One byte over kMaxFilterFileBytes, which the tool reports as 1 MB.
    const std::string huge = folder.Put("huge.txt", std::string(kMaxFilterFileBytes + 1, ' ')).string();
    // Usage errors exit 2 and run-time failures exit 1. CHANNEL 5 for response passes the 1..6
    // parse check but fails at run time, because the amplifier's parameters hold only channels
    // 1..4.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // the start of standard error
    } cases[] = {
        {{"export"}, 2, "vantrel-cli: export: takes PRESET"},
        {{"export", p, "5", "1", "rew"}, 2, "vantrel-cli: export: SETUP must be 1..4"},
        {{"export", p, "0", "1", "rew"}, 2, "vantrel-cli: export: SETUP must be 1..4"},
        {{"export", p, "1", "7", "rew"}, 2, "vantrel-cli: export: CHANNEL must be 1..6"},
        {{"export", p, "1", "0", "rew"}, 2, "vantrel-cli: export: CHANNEL must be 1..6"},
        {{"export", p, "1", "2", "xml"}, 2, "vantrel-cli: export: unknown format 'xml'"},
        {{"export", p, "1", "camilladsp", "a", "b"}, 2, "vantrel-cli: export: takes"},
        {{"export", p, "1", "1", "rew", "--into", "bands"},
         2,
         "vantrel-cli: export: unknown option"},
        {{"import", p, "1", "1"}, 2, "vantrel-cli: import: takes PRESET"},
        {{"import", p, "1", "1", eq, "--into", "curves"}, 2, "vantrel-cli: import: --into takes"},
        {{"import", p, "1", "1", eq, "--format", "xml"}, 2, "vantrel-cli: import: --format takes"},
        {{"import", p, "1", "1", eq, "--into"}, 2, "vantrel-cli: import: --into needs a value"},
        {{"import", p, "-1", "1", eq}, 2, "vantrel-cli: import: SETUP must be 1..4"},
        {{"import", p, "1", "7", eq}, 2, "vantrel-cli: import: CHANNEL must be 1..6"},
        {{"export", missing, "1", "1", "rew"},
         1,
         "vantrel-cli: export: cannot read the preset file " + missing},
        {{"export", p, "1", "1", "rew", (folder / "no" / "out.txt").string()},
         1,
         "vantrel-cli: export: cannot write"},
        {{"import", p, "1", "1", missing}, 1, "vantrel-cli: import: cannot read " + missing},
        {{"import", p, "1", "1", folder.Path().string()}, 1, "vantrel-cli: import: cannot read"},
        {{"import", p, "1", "1", huge},
         1,
         "vantrel-cli: import: cannot read " + huge + ": it is larger than 1 MB"},
        {{"import", p, "1", "1", useless},
         1,
         "vantrel-cli: import: nothing in " + useless + " could be used; " + p + " is unchanged"},
        {{"import", missing, "1", "1", eq}, 1, "vantrel-cli: import: cannot read the preset file"},
        {{"response", p, "1"}, 2, "vantrel-cli: response: takes PRESET SETUP CHANNEL"},
        {{"response", p, "1", "1", "--points", "1"}, 2, "vantrel-cli: response: --points must"},
        {{"response", p, "1", "7"}, 2, "vantrel-cli: response: CHANNEL must be 1..6"},
        {{"response", p, "1", "5"},
         1,
         "vantrel-cli: response: channel 5 has no place in the amplifier's parameters (channels "
         "1..4"},
        {{"response", missing, "1", "1"}, 1, "vantrel-cli: response: cannot read the preset"},
        {{"export", notes, "1", "1", "rew"},
         1,
         "vantrel-cli: export: cannot read the preset file " + notes + ": it is not a preset"},
        {{"import", notes, "1", "1", eq}, 1, "vantrel-cli: import: cannot read the preset file "},
        {{"response", notes, "1", "1"}, 1, "vantrel-cli: response: cannot read the preset file "},
    };
    // The preset's bytes are kept so the end can show that no failing case rewrote it.
    const std::string before = FileText(preset.file);
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = Run(c.args, false);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    EXPECT_EQ(FileText(preset.file), before);
    EXPECT_EQ(FileText(notes), "Call the customer on Monday.\n");  // an import never wrote it

    // A file with nothing usable is reported once: the line not used, then the failure.
    const Result r = Run({"import", p, "1", "1", useless}, false);
    EXPECT_EQ(r.out,
              "Filter 1: type LS is not supported (only peaking, high-pass and low-pass filters), "
              "skipped\n");
    EXPECT_EQ(r.err, "vantrel-cli: import: nothing in " + useless + " could be used; " + p +
                         " is unchanged\n");
}

}  // namespace
}  // namespace vantrel
