/*
 * Tests ReadSettings, which reads a sectioned key=value file into AppSettings and applies
 * defaults, length limits and numeric conversions. Each test works in its own temporary directory.
 * A table of cases rewrites one file per case and checks the title, preset path, adaptor port and
 * ten-byte version record. Further tests check the text entries and the data file kept in the
 * source tree, found through SettingsFilePath.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "core/platform/Settings.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using Record = std::array<std::uint8_t, 10>;
// Record expected when no version key is present; WithBytes derives every other expected record
// from it.
constexpr Record kDefaultRecord = {4, 0, 1, 0, 1, 0, 0, 0, 1, 0};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The name joins the process id and a random number, so concurrent runs do not share a
        // directory.
        m_dir = fs::temp_directory_path() /
                ("vantrel-settings-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The error-code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
};

// Copies the default record and overwrites the listed index/value pairs, so each case states only
// the bytes it expects to differ.
Record WithBytes(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    Record r = kDefaultRecord;
    for (const auto& [index, value] : changes) r[index] = value;
    return r;
}

TEST_F(SettingsTest, DefaultsAndConversions) {
    const std::string longTitle(300, 't');
    const std::string longPath(1100, 'p');
    // A non-numeric or empty port reads as 0 rather than the default 58000, 70000 is kept, and -1
    // wraps to 4294967295. Version values keep their low 8 bits: 300 becomes 44 and -3 becomes
    // 253. Leading digits are read before junk, and the name's first two characters go to bytes 6
    // and 7.
    const struct {
        const char* what;
        std::optional<std::string> file;  // nothing: no file at all
        std::string title;
        std::string presetPath;
        std::uint32_t port;
        Record record;
    } cases[] = {
        {"no file", std::nullopt, "", "INI\\Default.dat", 58000, kDefaultRecord},
        {"empty file", "", "", "INI\\Default.dat", 58000, kDefaultRecord},
        {"port not a number", "[Server]\nPort=abc\n", "", "INI\\Default.dat", 0, kDefaultRecord},
        {"empty port", "[Server]\nPort=\n", "", "INI\\Default.dat", 0, kDefaultRecord},
        {"port above 16 bits is kept", "[Server]\nPort=70000\n", "", "INI\\Default.dat", 70000,
         kDefaultRecord},
        {"negative port wraps to 32 bits", "[Server]\nPort=-1\n", "", "INI\\Default.dat",
         4294967295u, kDefaultRecord},
        {"empty preset name gives the default", "[FliePath]\nName=\n", "", "INI\\Default.dat",
         58000, kDefaultRecord},
        {"preset name kept as stored", "[FliePath]\nName=INI\\Mine.dat\n", "", "INI\\Mine.dat",
         58000, kDefaultRecord},
        {"title cut to 255", "[OEM]\nTitle=" + longTitle + "\n", longTitle.substr(0, 255),
         "INI\\Default.dat", 58000, kDefaultRecord},
        {"preset path cut to 1023", "[FliePath]\nName=" + longPath + "\n", "",
         longPath.substr(0, 1023), 58000, kDefaultRecord},
        {"version byte keeps the low 8 bits", "[DSPVer]\nMCUMainVer=300\n", "", "INI\\Default.dat",
         58000, WithBytes({{2, 44}})},
        {"version digits before junk", "[DSPVer]\nMCUSubVer=12abc\n", "", "INI\\Default.dat", 58000,
         WithBytes({{3, 12}})},
        {"negative version byte", "[DSPVer]\nDSPSubVer=  -3\n", "", "INI\\Default.dat", 58000,
         WithBytes({{5, 253}})},
        {"version not a number", "[DSPVer]\nDSPMainVer=x\n", "", "INI\\Default.dat", 58000,
         WithBytes({{4, 0}})},
        {"every version field in its place",
         "[DSPVer]\nName=QV\nMCUMainVer=2\nMCUSubVer=3\nDSPMainVer=4\nDSPSubVer=5\n"
         "MCUMainVer3=6\nMCUSubVer3=7\n",
         "", "INI\\Default.dat", 58000, Record{4, 0, 2, 3, 4, 5, 'Q', 'V', 6, 7}},
        {"one-character name", "[DSPVer]\nName=Q\n", "", "INI\\Default.dat", 58000,
         WithBytes({{6, 'Q'}})},
        {"name characters keep their low 8 bits", "[DSPVer]\nName=\xC3\xA9\xE2\x82\xAC\n", "",
         "INI\\Default.dat", 58000, WithBytes({{6, 0xE9}, {7, 0xAC}})},
        {"CRLF, BOM and names in any case",
         "\xEF\xBB\xBF[oem]\r\n TITLE = My Tuner \r\n[SERVER]\r\nport=1234\r\n[dspver]\r\n"
         "mcumainver=9\r\n",
         "My Tuner", "INI\\Default.dat", 1234, WithBytes({{2, 9}})},
        {"lone CR line ends", "[OEM]\rTitle=T\r[Server]\rPort=1\r", "T", "INI\\Default.dat", 1,
         kDefaultRecord},
    };
    // Every case reuses this path. It is removed first so the "no file" case finds nothing, and
    // written in binary so CRLF and lone CR line endings reach the parser unchanged.
    const fs::path file = m_dir / "InitFile.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        // The temporary ofstream is flushed and closed at the end of this statement, before
        // ReadSettings opens the file.
        if (c.file) std::ofstream(file, std::ios::binary) << *c.file;
        const AppSettings s = ReadSettings(file);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.presetPath, c.presetPath);
        EXPECT_EQ(s.adaptorPort, c.port);
        EXPECT_EQ(s.versionRecord, c.record);
    }
}

TEST_F(SettingsTest, TextSettings) {
    const fs::path file = m_dir / "InitFile.dat";
    // The expected values show that spaces around a value are trimmed and the surrounding double
    // quotes are dropped.
    std::ofstream(file, std::ios::binary)
        << "[OEM]\r\nAboutMenu=About...\r\nAboutTitle=\"About it\"\r\nAboutVer=1.2\r\n"
           "[Server]\r\nIP= 192.168.4.1 \r\nLink=Direct\r\n";
    const AppSettings s = ReadSettings(file);
    EXPECT_EQ(s.aboutMenu, "About...");
    EXPECT_EQ(s.aboutTitle, "About it");
    EXPECT_EQ(s.aboutVer, "1.2");
    EXPECT_EQ(s.adaptorAddress, "192.168.4.1");
    EXPECT_EQ(s.link, "Direct");

    // A file that does not exist yields empty strings for these text entries.
    const AppSettings none = ReadSettings(m_dir / "absent.dat");
    EXPECT_EQ(none.aboutMenu, "");
    EXPECT_EQ(none.adaptorAddress, "");
    EXPECT_EQ(none.link, "");
}

TEST(ShippedSettingsTest, TheShippedFileReadsAsIntended) {
    // The folder is taken from the VANTREL_SOURCE_DIR macro; the ASSERT stops the test and prints
    // the path if the file is absent.
    const fs::path dataFolder = fs::path(VANTREL_SOURCE_DIR) / "data";
    const fs::path file = SettingsFilePath(dataFolder);
    ASSERT_TRUE(fs::exists(file)) << file;
    const AppSettings s = ReadSettings(file);
    EXPECT_EQ(s.title, "Vantrel DSP Tuner");
    EXPECT_EQ(s.aboutMenu, "About Vantrel...");
    EXPECT_EQ(s.aboutTitle, "About Vantrel");
    EXPECT_EQ(s.aboutVer, "Vantrel 0.1.0");
    EXPECT_EQ(s.presetPath, "INI\\Default.dat");
    EXPECT_EQ(s.versionRecord, (Record{4, 0, 1, 5, 1, 0, 'Q', 'V', 1, 5}));
    // The address and link read empty from this file, while the port still reads 58000.
    EXPECT_EQ(s.adaptorAddress, "");
    EXPECT_EQ(s.adaptorPort, 58000u);
    EXPECT_EQ(s.link, "");
}

}  // namespace
}  // namespace vantrel
