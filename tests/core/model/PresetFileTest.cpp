/*
 * Tests reading and writing presets, the sectioned key=value files with CRLF lines that hold a
 * whole parameter model. Saving is pinned byte for byte to a golden file and to key-by-key writes
 * of PresetKeys. Loading is checked by round trips, by exact float reproduction across every
 * editor grid, by range limits on bad text, by refusal of non-preset files, and by partial files
 * that keep the fields they do not name. The writing tests cover rewrites of changed values only,
 * targets that cannot be created, and a save cut off by a file size limit, each in its own
 * temporary folder whose listing proves no stray files remain.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/PresetFile.h"
#include "core/model/Scales.h"
#include "core/platform/IniFile.h"
#include "support/PresetModels.h"
#include "support/TempFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The macro and the relative path join by string literal concatenation, so the golden files are
// read from the source tree.
const char* const kGoldenPreset = VANTREL_SOURCE_DIR "/tests/core/model/golden/preset.dat";
// The same model as written when every value had one decimal: files people kept from then.
const char* const kOneDecimalPreset =
    VANTREL_SOURCE_DIR "/tests/core/model/golden/preset_one_decimal.dat";

using test::ExpectSameModel;
using test::F;
using test::RichModel;
using test::RichModelFromOneDecimal;
using test::RichModelReloaded;

class PresetFileTest : public ::testing::Test {
protected:
    // Writes the bytes into the test's folder and returns the file's path.
    fs::path Put(const std::string& name, const std::string& bytes) const {
        return m_folder.Put(name, bytes);
    }
    // Binary mode keeps the CRLF line ends. A file that cannot be opened gives an empty string,
    // which the golden check asserts against.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Names are relative and sorted, so listings compare regardless of directory order, and any
    // file left behind by a save shows up.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir)) {
            names.push_back(entry.path().lexically_relative(m_dir).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before m_dir, which is initialised from it; members initialise in declaration
    // order.
    test::TempFolder m_folder{"vantrel-preset"};
    fs::path m_dir = m_folder.Path();
};

TEST_F(PresetFileTest, SaveWritesGoldenFileReplacingOldContentWithProgress) {
    // Whatever the file held before is gone, not merged.
    const fs::path file =
        Put("rich.dat", "[Other]\r\nX=1\r\n[Setup1]\r\nChannel1\\Levle\\Lock=9\r\n");
    // The callback records each progress text in order.
    std::vector<std::string> texts;
    ASSERT_TRUE(SavePresetFile(RichModel(), file,
                               [&texts](const std::string& text) { texts.push_back(text); }));

    const std::string golden = Read(kGoldenPreset);
    ASSERT_FALSE(golden.empty()) << kGoldenPreset;
    const std::string saved = Read(file);
    // On a mismatch, the message gives the offset of the first differing byte instead of both
    // files.
    EXPECT_TRUE(saved == golden)
        << "first difference at byte "
        << std::mismatch(saved.begin(), saved.end(), golden.begin(), golden.end()).first -
               saved.begin();

    // One opening "Being Saved", then four rounds of "Being Saved" and a quarter step, then "Save
    // Completed": ten texts in all.
    EXPECT_EQ(texts, (std::vector<std::string>{"Being Saved", "Being Saved", "Save 25%",
                                               "Being Saved", "Save 50%", "Being Saved", "Save 75%",
                                               "Being Saved", "Save 100%", "Save Completed"}));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"rich.dat"});  // no temporary left
}

TEST_F(PresetFileTest, OnePassEqualsKeyByKeyWritesOfEveryKey) {
    const ParameterModel model = RichModel();
    const std::vector<PresetKey> keys = PresetKeys(model);
    // RichModel gives 2682 keys; pinning the number catches any key added or dropped.
    ASSERT_EQ(keys.size(), 2682u);

    const fs::path byKey = Put("bykey.dat", "");
    // Each key written on its own through WriteIniString into an empty file must give the same
    // bytes as the one-pass save, so SavePresetFile keeps the INI writer's order and formatting.
    for (const PresetKey& k : keys) ASSERT_TRUE(WriteIniString(byKey, k.section, k.key, k.value));
    const fs::path onePass = m_dir / "onepass.dat";
    ASSERT_TRUE(SavePresetFile(model, onePass));
    EXPECT_TRUE(Read(onePass) == Read(byKey));

    // Every key name is distinct under the case-blind lookup, so each one reads back.
    const IniDocument doc = IniDocument::Parse(Read(onePass));
    // Sections appear in this order, and this model writes no Distance section.
    EXPECT_EQ(doc.SectionNames(),
              (std::vector<std::string>{"DSPModel", "ChannelMark", "SetupIndex", "Setup1", "Setup2",
                                        "Setup3", "Setup4"}));
    std::size_t count = 0;
    for (const std::string& section : doc.SectionNames()) count += doc.KeyNames(section).size();
    // As many names read back as keys were written, so no two names fall together under the
    // case-blind lookup.
    EXPECT_EQ(count, 2682u);
}

TEST_F(PresetFileTest, RoundTripKeepsEveryValueAndTruncatesWholeNumbers) {
    const fs::path file = m_dir / "round.dat";
    ASSERT_TRUE(SavePresetFile(RichModel(), file));
    ParameterModel loaded;  // Mute and MasterMute are not in the file and keep their values
    ASSERT_TRUE(LoadPresetFile(loaded, file));
    // RichModelReloaded is RichModel as a file gives it back, with its whole-number fields
    // truncated.
    ExpectSameModel(loaded, RichModelReloaded());
}

// Files written before read as they always did, and saving what they gave writes them again.
TEST_F(PresetFileTest, FilesWithOneDecimalReadAsBeforeAndAreWrittenAlike) {
    ParameterModel loaded;
    // PresetRead tests true on success and carries a reason text otherwise.
    const PresetRead read = LoadPresetFile(loaded, kOneDecimalPreset);
    ASSERT_TRUE(read) << read.reason;
    ExpectSameModel(loaded, RichModelFromOneDecimal());

    const fs::path file = m_dir / "again.dat";
    ASSERT_TRUE(SavePresetFile(loaded, file));
    std::string old = Read(kOneDecimalPreset);
    // A gain just below zero was written "-0.0"; read as 0, it is written as such.
    const std::size_t negativeZero = old.find("=-0.0\r\n");
    ASSERT_NE(negativeZero, std::string::npos);
    old.erase(negativeZero + 1, 1);
    // Apart from that one character, saving what the old file gave writes the old file again
    // unchanged.
    EXPECT_TRUE(Read(file) == old);
}

// Every value the editors put on a grid (typed, stepped, from a knob), values off any grid and
// the limits come back from a file as the very same float.
TEST_F(PresetFileTest, EveryValueComesBackFromTheFileExactly) {
    using Field = std::function<float&(ChannelRecord&, int slot)>;
    struct Quantity {
        const char* name;
        Field field;
        int slotsPerChannel;
        std::vector<float> values;
    };
    // Builds values from first to last in steps, each passed through convert. n rounds the step
    // count: 0 to 20 by 0.02 gives n = 1000 and 1001 values. std::min keeps rounding drift from
    // pushing the last value past `last`.
    const auto grid = [](double first, double last, double step, float (*convert)(double)) {
        std::vector<float> values;
        const int n = static_cast<int>(std::floor((last - first) / step + 0.5));
        for (int i = 0; i <= n; ++i) values.push_back(convert(std::min(first + i * step, last)));
        return values;
    };
    // 341 values: `from` and 340 crossover steps up or down from it, taken through
    // StepCrossoverFreq.
    const auto steps = [](float from, int direction) {
        std::vector<float> values{from};
        for (int i = 0; i < 340; ++i)
            values.push_back(StepCrossoverFreq(values.back(), direction, 0));
        return values;
    };
    // Concatenates the parts in the order given.
    const auto join = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Static, so the captureless lambda that calls it below can still convert to the function
    // pointer that grid takes.
    static const auto crossover = [](double hz) { return QuantizeCrossoverFreq(hz, 0); };
    const auto knob = [](double position) { return FreqFromKnob(position, 0); };
    const auto asFloat = [](double v) { return static_cast<float>(v); };
    // 7.0385307e-26 is a float whose shortest text, read as a double, narrows to its neighbour.
    const std::vector<float> odd = {
        0.14f, 1.84f, 2.94f, 1e-7f, 0.1f + 0.2f, std::nextafter(2.0f, 0.0f), 7.0385307e-26f};
    // Frequencies one float step inside each limit, and values off any editor grid.
    const std::vector<float> oddFreqs = {std::nextafter(kMinFreq, kMaxFreq), 123.46f, 1513.5613f,
                                         std::nextafter(kMaxFreq, kMinFreq), 1000.7f};

    // Each entry names a field, gives an accessor to it by channel and slot, states how many slots
    // a channel has, and lists the values to put through a file.
    const Quantity quantities[] = {
        {"DelayTime", [](ChannelRecord& ch, int) -> float& { return ch.DelayTime; }, 1,
         join({grid(0, 20, 0.02, QuantizeDelayTime), grid(0, 680, 0.68, QuantizeDelayDistance),
               grid(0, 20, 0.02, asFloat), odd})},
        {"HighPassFreq", [](ChannelRecord& ch, int) -> float& { return ch.HighPassFreq; }, 1,
         join({grid(1.2, 4.33, 0.01, [](double x) { return crossover(std::pow(10.0, x)); }),
               steps(kMinFreq, +1), steps(kMaxFreq, -1), oddFreqs})},
        {"LowPassFreq", [](ChannelRecord& ch, int) -> float& { return ch.LowPassFreq; }, 1,
         join({grid(16, 20893, 97.3, asFloat), {kMinFreq, kMaxFreq, kMaxBassFreq}})},
        {"Trim", [](ChannelRecord& ch, int) -> float& { return ch.Trim; }, 1,
         join({grid(-30, 0, 0.1, QuantizeTrim), grid(0, 30, 0.1, asFloat), odd})},
        {"CustomEQ Freq", [](ChannelRecord& ch, int i) -> float& { return ch.CustomEQ[i].Freq; },
         kCustomPointCount,
         join({grid(16, 20893, 31.7, QuantizeEqFreq), grid(1.2, 4.32, 0.02, knob), oddFreqs})},
        {"CustomEQ Gain", [](ChannelRecord& ch, int i) -> float& { return ch.CustomEQ[i].Gain; },
         kCustomPointCount,
         join({grid(-24, 6, 0.1, QuantizeEqGain),
               grid(-24, 6, 0.1, asFloat),
               odd,
               {-0.04f, -1e-7f}})},
        {"CustomEQ Q", [](ChannelRecord& ch, int i) -> float& { return ch.CustomEQ[i].Q; },
         kCustomPointCount, join({grid(0.4, 24, 0.1, QuantizeQ), grid(0.4, 24, 0.1, asFloat)})},
        {"EQBand Gain", [](ChannelRecord& ch, int b) -> float& { return ch.EQBand[b].Gain; },
         kEqBandCount, join({grid(-15, 6, 0.1, asFloat), odd, {-0.04f}})},
        {"EQBand Q", [](ChannelRecord& ch, int b) -> float& { return ch.EQBand[b].Q; },
         kEqBandCount, join({grid(0.4, 24, 0.1, asFloat), {2.345678f}})},
    };
    const fs::path file = m_dir / "exact.dat";
    for (const Quantity& q : quantities) {
        SCOPED_TRACE(q.name);
        // One batch fills every slot of the model once: 4 setups * 6 channels * 1 slot = 24 values
        // for DelayTime. A longer value list runs as several batches.
        const std::size_t slots =
            static_cast<std::size_t>(kSetupCount * kChannelCount * q.slotsPerChannel);
        for (std::size_t start = 0; start < q.values.size(); start += slots) {
            ParameterModel model = RichModelReloaded();
            for (std::size_t i = start; i < q.values.size() && i < start + slots; ++i) {
                const int slot = static_cast<int>(i - start);
                // Maps a slot to a channel across the setups. With one slot per channel, slot 13
                // is channel 13, which is setup 13 / 6 = 2 and channel 13 % 6 = 1.
                const int channel = slot / q.slotsPerChannel;
                q.field(model.Setups[channel / kChannelCount].Channels[channel % kChannelCount],
                        slot % q.slotsPerChannel) = q.values[i];
            }
            // Distances off any grid, and one at 5000, ride along in every batch.
            model.Setups[start % kSetupCount].Distance = {87.5f, 152.46f,  1000.0f / 3.0f,
                                                          0.1f,  4999.99f, 5000.0f};
            // The first batch through a file; the rest through the same texts in memory, which
            // the file is made of (see OnePassEqualsKeyByKeyWritesOfEveryKey).
            ParameterModel loaded;
            if (start == 0) {
                ASSERT_TRUE(SavePresetFile(model, file));
                ASSERT_TRUE(LoadPresetFile(loaded, file));
            } else {
                IniDocument doc;
                for (const PresetKey& k : PresetKeys(model))
                    doc.SetString(k.section, k.key, k.value);
                ASSERT_TRUE(LoadPresetDocument(loaded, doc));
            }
            // The loaded model must equal the saved one field for field.
            ExpectSameModel(loaded, model);
            // Stops at the first failing batch, so one error is not repeated for every later
            // batch.
            if (HasFailure()) return;
        }
    }
    // Whatever the value, its text fits the 32 characters a key's number is read from.
    ParameterModel extreme = RichModelReloaded();
    // The smallest negative denormal and a tiny negative normal give about the longest texts a
    // float can need.
    extreme.Setups[0].Channels[0].CustomEQ[0].Gain = -std::numeric_limits<float>::denorm_min();
    extreme.Setups[0].Channels[0].EQBand[0].Gain = -std::numeric_limits<float>::min() * 3.0f;
    for (const PresetKey& key : PresetKeys(extreme)) {
        // Each value's text must be shorter than the buffer so that its terminator fits; the
        // limits test shows a 32-character buffer keeps 31 characters.
        EXPECT_LT(key.value.size(), kIniNumberBufferChars) << key.key << "=" << key.value;
    }
}

// A preset of a few keys changes those values and leaves every other field exactly as it was:
// the marks, the mode and the current setup as much as every setup value.
TEST_F(PresetFileTest, MissingKeysLeaveFieldsExactlyAsTheyWere) {
    ParameterModel model = RichModel();
    // These values are not in the file below. Only ChannelNum is, so the expectation differs in
    // that field alone.
    model.ChannelNum = 6;
    model.CurrentSetupIndex = 3;
    ParameterModel expected = model;
    expected.ChannelNum = 2;
    // ANS, Mode, the marks and every setup field (DelayTime 0.14 included) stay exactly.

    const PresetRead read =
        LoadPresetFile(model, Put("only.dat", "[DSPModel]\r\nChannelNum=2\r\n"));
    ASSERT_TRUE(read);
    // Keys were missing, so the read succeeds but is not complete.
    EXPECT_FALSE(read.complete);
    ExpectSameModel(model, expected);

    // A whole preset is complete, with its distances or without them.
    ASSERT_TRUE(SavePresetFile(expected, m_dir / "whole.dat"));
    // A file from SavePresetFile has every key, so loading it is complete.
    EXPECT_TRUE(LoadPresetFile(model, m_dir / "whole.dat").complete);
}

// A command that rewrites a preset writes the values it changed and nothing else: the file's own
// lines stay as they were, and a key it lacked stays missing.
TEST_F(PresetFileTest, ARewriteWritesOnlyTheValuesThatChanged) {
    // An old file with a comment line, one setup key and one distance key.
    const std::string old = "; my car\r\n[Setup1]\r\nChannel1\\Delay\\Trim=3.00\r\n"
                            "[Distance]\r\nSetup1Channel2=80\r\n";
    const fs::path file = Put("partial.dat", old);
    ParameterModel before;
    InitSetups(before);
    // Loaded into an InitSetups model, so `before` holds the file's values over the start values.
    ASSERT_TRUE(LoadPresetFile(before, file));
    ParameterModel after = before;
    // With before equal to after there is nothing to write, and the file stays byte for byte.
    ASSERT_TRUE(SavePresetChanges(before, after, file));
    EXPECT_EQ(Read(file), old) << "nothing changed, nothing written";

    after.Setups[0].Channels[0].CustomEQ[0].Gain = -6.0f;
    after.Setups[0].Distance[1] = 0.0f;
    // The changed gain is added as a new key at the end of Setup1. The distance set to 0 is
    // written as 0 in its existing key. The comment line and Trim stay.
    ASSERT_TRUE(SavePresetChanges(before, after, file));
    EXPECT_EQ(Read(file),
              "; my car\r\n[Setup1]\r\nChannel1\\Delay\\Trim=3.00\r\n"
              "Channel1\\EQ\\CustomEQ1\\Gain=-6.0\r\n[Distance]\r\nSetup1Channel2=0\r\n");

    // Nowhere to write: nothing is written.
    const std::vector<std::string> entries = FolderEntries();
    // A missing parent folder and a folder as the target both fail, and the folder listing shows
    // nothing was created.
    EXPECT_FALSE(SavePresetChanges(before, after, m_dir / "missing" / "p.dat"));
    EXPECT_FALSE(SavePresetChanges(before, after, m_dir));
    EXPECT_EQ(FolderEntries(), entries);
}

// Distances travel in a section of their own that older files do without: a file without it
// leaves no distances behind, whatever the model held.
TEST_F(PresetFileTest, DistancesTravelInTheirOwnSectionThatOlderFilesLack) {
    ParameterModel model = RichModel();
    // Zero distances are included to show that they get no key.
    model.Setups[0].Distance = {152.5f, 98.0f, 0.0f, 210.0f, 0.0f, 0.0f};
    model.Setups[3].Distance[5] = 9000.0f;  // read back as the longest distance taken
    const fs::path file = m_dir / "distances.dat";
    ASSERT_TRUE(SavePresetFile(model, file));
    const IniDocument doc = IniDocument::Parse(Read(file));
    EXPECT_EQ(doc.SectionNames().back(), "Distance");
    // Keys name the setup and channel counting from 1. Only distances above zero are listed, so
    // Setup1's zeros at channels 3, 5 and 6 have no key.
    EXPECT_EQ(doc.KeyNames("Distance"), (std::vector<std::string>{
                                            "Setup1Channel1", "Setup1Channel2", "Setup1Channel4",
                                            "Setup4Channel6"}));

    ParameterModel loaded;
    ASSERT_TRUE(LoadPresetFile(loaded, file));
    // Every distance of setup 1, zeros included, comes back as saved.
    EXPECT_EQ(loaded.Setups[0].Distance, model.Setups[0].Distance);
    EXPECT_EQ(loaded.Setups[3].Distance[5], 5000.0f);

    // A file without a Distance section sets every distance to zero, unlike other missing keys,
    // which keep their values.
    ASSERT_TRUE(LoadPresetFile(loaded, Put("old.dat", "[DSPModel]\r\nChannelNum=4\r\n")));
    for (const SetupRecord& setup : loaded.Setups) {
        EXPECT_EQ(setup.Distance, (std::array<float, kChannelCount>{}));
    }
}

// One limit case: the section and key written alone, its text, the field read back, and the value
// that field must hold.
struct LimitCase {
    const char* section;
    const char* key;
    const char* text;
    std::function<double(const ParameterModel&)> field;
    double expected;
};

// Both overloads read setup 2 channel 3 (indices 1 and 2), matching the Setup2 and Channel3 keys
// below. Widening float and byte fields to double lets every case compare the same way.
double Ch(const ParameterModel& m, float ChannelRecord::*field) {
    return m.Setups[1].Channels[2].*field;
}
double Ch(const ParameterModel& m, std::uint8_t ChannelRecord::*field) {
    return m.Setups[1].Channels[2].*field;
}

TEST_F(PresetFileTest, OutOfRangeAndGarbageValuesAreLimited) {
    using M = const ParameterModel&;
    const auto level = [](M m) { return Ch(m, &ChannelRecord::LevelVal); };
    const auto hpSlope = [](M m) { return Ch(m, &ChannelRecord::HighPassSlope); };
    const auto lpSlope = [](M m) { return Ch(m, &ChannelRecord::LowPassSlope); };
    const auto hpFreq = [](M m) { return Ch(m, &ChannelRecord::HighPassFreq); };
    const auto lpOn = [](M m) { return Ch(m, &ChannelRecord::LowPassOn); };
    const auto delay = [](M m) { return Ch(m, &ChannelRecord::DelayTime); };
    const auto trim = [](M m) { return Ch(m, &ChannelRecord::Trim); };
    const auto customGain = [](M m) { return m.Setups[1].Channels[2].CustomEQ[0].Gain; };
    const auto customQ = [](M m) { return m.Setups[1].Channels[2].CustomEQ[0].Q; };
    const auto bypass = [](M m) { return m.Setups[1].Channels[2].CustomEQ[0].Bypass; };
    const auto bandGain = [](M m) { return m.Setups[1].Channels[2].EQBand[4].Gain; };
    const auto bandFreq = [](M m) { return m.Setups[1].Channels[2].EQBand[4].Freq; };
    const auto setupIndex = [](M m) { return m.CurrentSetupIndex; };
    const auto channelNum = [](M m) { return m.ChannelNum; };
    const auto mode = [](M m) { return m.Mode; };
    const auto ans = [](M m) { return m.ANS; };
    const auto mark = [](M m) { return m.MarkIndex[2]; };
    const auto group = [](M m) { return m.Setups[1].GroupFlag; };
    const auto eqGroup = [](M m) { return m.Setups[1].GroupEQFlag; };

    // Key names are backslash paths under the channel. The HighPass names are built once, and
    // their strings outlive the cases that hold their c_str().
    const char* const hp = "Channel3\\HighPass\\";
    const std::string hpSlopeKey = std::string(hp) + "Slope";
    const std::string hpFreqKey = std::string(hp) + "Freq";
    // Whole numbers clamp before narrowing, so ChannelNum 260 gives 6, not its low byte. Mode
    // other than 2 gives 0, ANS other than 0 gives 255, and the flags keep their low six bits (130
    // is 0x82, leaving 0x02). Slopes snap to the nearest allowed value and a tie goes to the
    // steeper (9 gives 12, 30 gives 36). Frequencies clamp to 16..20893, with nan at 16 and
    // trailing text ignored. Text that is no number gives the same as 0 here: ChannelNum 1,
    // frequency 16, ON 0. EQ gain nan gives 0, not the lower limit. Level and band frequency
    // truncate (7.9 gives 7).
    const LimitCase cases[] = {
        {"SetupIndex", "CurrentSetupIndex", "7", setupIndex, 3},
        {"SetupIndex", "CurrentSetupIndex", "-1", setupIndex, 0},
        {"DSPModel", "ChannelNum", "3", channelNum, 4},
        {"DSPModel", "ChannelNum", "5", channelNum, 6},
        {"DSPModel", "ChannelNum", "0", channelNum, 1},
        {"DSPModel", "ChannelNum", "260", channelNum, 6},  // not its low byte, 4
        {"DSPModel", "ChannelNum", "abc", channelNum, 1},
        {"DSPModel", "Mode", "1", mode, 0},
        {"DSPModel", "Mode", "258", mode, 0},
        {"DSPModel", "Mode", "2", mode, 2},
        {"DSPModel", "ANS", "7", ans, 255},
        {"DSPModel", "ANS", "0", ans, 0},
        {"ChannelMark", "Channel3MarkIndex", "25", mark, 20},
        {"ChannelMark", "Channel3MarkIndex", "-4", mark, 0},
        {"Setup2", "GroupFlag", "255", group, 0x3F},
        {"Setup2", "GroupEQFlag", "130", eqGroup, 0x02},
        {"Setup2", hpSlopeKey.c_str(), "10", hpSlope, 12},
        {"Setup2", hpSlopeKey.c_str(), "9", hpSlope, 12},  // tie: the steeper
        {"Setup2", hpSlopeKey.c_str(), "30", hpSlope, 36},
        {"Setup2", hpSlopeKey.c_str(), "0", hpSlope, 6},
        {"Setup2", hpSlopeKey.c_str(), "268", hpSlope, 48},  // not its low byte, 12
        {"Setup2", "Channel3\\LowPass\\Slope", "-5", lpSlope, 6},
        {"Setup2", hpFreqKey.c_str(), "99999", hpFreq, 20893},
        {"Setup2", hpFreqKey.c_str(), "5", hpFreq, 16},
        {"Setup2", hpFreqKey.c_str(), "nan", hpFreq, 16},
        {"Setup2", hpFreqKey.c_str(), "1e999", hpFreq, 20893},
        {"Setup2", hpFreqKey.c_str(), "-inf", hpFreq, 16},
        {"Setup2", hpFreqKey.c_str(), "abc", hpFreq, 16},
        {"Setup2", hpFreqKey.c_str(), "1234.56Hz", hpFreq, F(1234.56)},  // kept as read
        {"Setup2", "Channel3\\LowPass\\ON", "5", lpOn, 1},
        {"Setup2", "Channel3\\LowPass\\ON", "-1", lpOn, 1},
        {"Setup2", "Channel3\\LowPass\\ON", "abc", lpOn, 0},
        {"Setup2", "Channel3\\Levle\\LevelVal", "20", level, 16},
        {"Setup2", "Channel3\\Levle\\LevelVal", "-3", level, 0},
        {"Setup2", "Channel3\\Levle\\LevelVal", "7.9", level, 7},
        {"Setup2", "Channel3\\Delay\\Time", "25", delay, 20},
        {"Setup2", "Channel3\\Delay\\Time", "-1", delay, 0},
        {"Setup2", "Channel3\\Delay\\Time", "0.14", delay, F(0.14)},
        {"Setup2", "Channel3\\Delay\\Trim", "45", trim, 30},
        // A 32-character buffer keeps 31: "...0001".
        {"Setup2", "Channel3\\Delay\\Trim", "00000000000000000000000000000012", trim, 1},
        {"Setup2", "Channel3\\EQ\\CustomEQ1\\Gain", "-100", customGain, -24},
        {"Setup2", "Channel3\\EQ\\CustomEQ1\\Gain", "nan", customGain, 0},
        {"Setup2", "Channel3\\EQ\\CustomEQ1\\Q", "0", customQ, F(0.4)},
        {"Setup2", "Channel3\\EQ\\CustomEQ1\\Q", "100", customQ, 24},
        {"Setup2", "Channel3\\EQ\\CustomEQ1\\Bypass", "2", bypass, 1},
        {"Setup2", "Channel3\\EQ\\EQBand5\\Gain", "-100", bandGain, -15},
        {"Setup2", "Channel3\\EQ\\EQBand5\\Gain", "9", bandGain, 6},
        {"Setup2", "Channel3\\EQ\\EQBand5\\Freq", "0", bandFreq, 16},
        {"Setup2", "Channel3\\EQ\\EQBand5\\Freq", "99999", bandFreq, 20893},
        {"Setup2", "Channel3\\EQ\\EQBand5\\Freq", "100.7", bandFreq, 100},
    };
    // Each case starts from RichModel and loads a one-key file, so only the named field can
    // change.
    for (const LimitCase& c : cases) {
        ParameterModel model = RichModel();
        const fs::path file = Put(
            "limit.dat", "[" + std::string(c.section) + "]\r\n" + c.key + "=" + c.text + "\r\n");
        // One preset section is enough for the load to succeed with every other key missing.
        ASSERT_TRUE(LoadPresetFile(model, file));
        EXPECT_EQ(c.field(model), c.expected) << c.section << " " << c.key << "=" << c.text;
    }
}

TEST_F(PresetFileTest, UnreadableFileLoadsNothing) {
    // A folder named like a preset: the path exists but is no file.
    fs::create_directory(m_dir / "folder.dat");
    const std::pair<fs::path, std::string> cases[] = {
        {m_dir / "missing.dat", "there is no such file"},
        {m_dir / "folder.dat", "it is a folder"},
    };
    for (const auto& [file, reason] : cases) {
        ParameterModel model = RichModel();
        const PresetRead read = LoadPresetFile(model, file);
        EXPECT_FALSE(read) << file;
        // Both fail as Unreadable with their own reason, and the model is untouched.
        EXPECT_EQ(read.status, PresetStatus::Unreadable) << file;
        EXPECT_EQ(read.reason, reason);
        ExpectSameModel(model, RichModel());
    }
}

// A file with none of a preset's sections is no preset: it changes nothing, where reading it as
// a preset with every key missing would reset the device fields, marks and distances.
TEST_F(PresetFileTest, FileWithoutAnyPresetSectionIsRefusedAndChangesNothing) {
    // A fixed seed gives the same noise bytes on every run.
    std::mt19937 random(21);
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    // The explicit length 16 keeps the zero bytes inside the literal; constructing from the bare
    // char pointer would stop at the first one.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + noise.substr(0, 200);
    const std::pair<std::string, std::string> cases[] = {
        {"", "it is empty, not a preset"},
        {"\r\n\r\n", ""},
        {noise, ""},
        {png, ""},
        {"Dear installer,\nplease find the tune attached.\n", ""},
        {"ChannelNum=2\nMode=2\n", ""},  // keys, but in no section
        {"[Server]\r\nIP=192.168.1.1\r\n[OEM]\r\nTitle=Tuner\r\n", ""},
        {"[Setup5]\r\nGroupFlag=3\r\n", ""},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(bytes.substr(0, 20));
        ParameterModel model = RichModel();
        // A distance is set so the check also proves no distances were cleared, which a read
        // without a Distance section would do.
        model.Setups[1].Distance[2] = 120.0f;
        const ParameterModel before = model;
        const PresetRead read = LoadPresetFile(model, Put("other.dat", bytes));
        EXPECT_FALSE(read);
        EXPECT_EQ(read.status, PresetStatus::NotAPreset);
        // Empty input has its own reason; every other case gets the message listing the preset
        // sections.
        EXPECT_EQ(read.reason, reason.empty() ? "it is not a preset (it has none of the sections "
                                                "DSPModel, ChannelMark, SetupIndex, Setup1..Setup4)"
                                              : reason);
        ExpectSameModel(model, before);
    }
    // One section of a preset, in any case, with or without keys, is a preset with keys missing.
    for (const char* bytes :
         {"[setup3]\r\n", "[DSPMODEL]\r\n", "[Distance]\r\nSetup1Channel1=80\r\n"}) {
        ParameterModel model = RichModel();
        const PresetRead read = LoadPresetFile(model, Put("part.dat", bytes));
        EXPECT_TRUE(read) << bytes << ": " << read.reason;
        EXPECT_EQ(read.status, PresetStatus::Read);
        EXPECT_TRUE(read.reason.empty());
        // Keys the file lacks keep their values.
        EXPECT_EQ(model.Setups[2].Channels[3].DelayTime,
                  RichModel().Setups[2].Channels[3].DelayTime);
        EXPECT_EQ(model.ChannelNum, RichModel().ChannelNum);  // a file without it keeps it
    }
}

TEST_F(PresetFileTest, UncreatableFileWritesNothingAndShowsNoProgress) {
    const std::string old = "[DSPModel]\r\nChannelNum=6\r\n";
    const fs::path existing = Put("keep.dat", old);
    fs::create_directory(m_dir / "folder.dat");
    const std::vector<std::string> before = FolderEntries();
    // The targets are a missing parent folder, a parent that is a file, and a folder.
    for (const fs::path& file :
         {m_dir / "missing" / "p.dat", existing / "p.dat", m_dir / "folder.dat"}) {
        std::vector<std::string> texts;
        EXPECT_FALSE(SavePresetFile(RichModel(), file, [&texts](const std::string& text) {
            texts.push_back(text);
        })) << file;
        // A save that cannot start reports no progress at all.
        EXPECT_TRUE(texts.empty()) << file;
    }
    // The folder listing and the existing file stay as they were.
    EXPECT_EQ(FolderEntries(), before);
    EXPECT_EQ(Read(existing), old);
}

// A disk that fills half-way through a save: the file size limit stops the write after a few
// kilobytes (with SIGXFSZ ignored, write fails with EFBIG instead of killing the process). Run in
// a child, so the limit never reaches the test process.
TEST_F(PresetFileTest, SaveStoppedHalfWayKeepsTheOldFileWholeAndLeavesNoTemporary) {
    const std::string old = "[DSPModel]\r\nChannelNum=6\r\n";
    const fs::path file = Put("keep.dat", old);
    // A preset is far more than 4096 bytes (the size check at the end proves it), so the write
    // runs into the limit part-way.
    constexpr rlim_t kLimit = 4096;  // a preset is far larger
    // Forks so the limit and the ignored signal stay in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        // Exit code 3 marks a limit that could not be set.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        bool completed = false;
        // The callback notes whether "Save Completed" was ever reported. The exit code gives 0 for
        // a refused save without that text, 1 for reported success and 2 for the completion text.
        // _exit skips exit handlers and does not flush buffers copied from the parent.
        const bool saved = SavePresetFile(RichModel(), file, [&completed](const std::string& t) {
            completed = completed || t == "Save Completed";
        });
        ::_exit(saved ? 1 : completed ? 2 : 0);
    }
    // The child writes a few kilobytes; a hang is a failure, not a stuck test.
    int status = 0;
    // Polls without blocking every 2 ms until the child ends or 20 s pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child still running is killed and reaped before the failure is reported.
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the save did not end within 20 s";
    }
    // Death by a signal, such as SIGXFSZ if ignoring it did not take, is reported apart from the
    // exit codes.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the save reported success, 2: it said \"Save Completed\", 3: no limit";
    // The failed save left the old file whole, with no temporary beside it.
    EXPECT_EQ(Read(file), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.dat"});

    // Without the limit the same save goes through.
    EXPECT_TRUE(SavePresetFile(RichModel(), file));
    // The same save without the limit passes and writes more than the limit, so the child really
    // hit it.
    EXPECT_GT(fs::file_size(file), kLimit);
}

TEST_F(PresetFileTest, RememberPresetPathOnlyInAnExistingSettingsFile) {
    // A missing settings file is not created.
    const fs::path missing = m_dir / "InitFile.dat";
    EXPECT_FALSE(RememberPresetPath(missing, "INI\\Default.dat"));
    EXPECT_FALSE(fs::exists(missing));

    const fs::path settings = Put("InitFile.dat", "[OEM]\r\nTitle=Tuner\r\n");
    ASSERT_TRUE(RememberPresetPath(settings, "INI\\Default.dat"));
    // A second call replaces the stored name.
    ASSERT_TRUE(RememberPresetPath(settings, "/home/me/car 2.dat"));
    // The section is added after the file's own lines; FliePath is the section name the code
    // writes.
    EXPECT_EQ(Read(settings), "[OEM]\r\nTitle=Tuner\r\n[FliePath]\r\nName=/home/me/car 2.dat\r\n");
    // A name with a line break is refused, and the earlier name stays.
    EXPECT_FALSE(RememberPresetPath(settings, "two\nlines"));
    EXPECT_EQ(ReadIniString(settings, "FliePath", "Name", ""), "/home/me/car 2.dat");
}

}  // namespace
}  // namespace vantrel
