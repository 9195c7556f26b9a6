/*
 * Checks how ResolveDataFolder picks the folder that holds the program's INI data. It works from a
 * DataFolderOptions value carrying the working directory, an explicit folder, the XDG data home,
 * HOME and the shipped seed copies, so no environment variable is touched. Each case builds its
 * own tree under a temporary folder, resolves, and compares the resulting path. A user folder
 * under XDG or HOME must end up holding INI/, filled from the first seed that has one without
 * overwriting the user's files. The tests also check the error for a folder that cannot be made,
 * plus DefaultSeedDirs and ExecutableDir.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/DataFolder.h"
#include "support/TempFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
protected:
    // Creates any missing parent folders first, so a nested file can be written in one call;
    // binary mode keeps the bytes exact.
    static void Put(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // A shipped copy: settings, a nested file and a file outside INI/.
    fs::path MakeSeed(const std::string& name) {
        const fs::path seed = m_root / name;
        Put(seed / "INI" / "InitFile.dat", "seed settings");
        Put(seed / "INI" / "Presets" / "Default.dat", "seed preset");
        // The file under skin/ shows that seeding copies the whole seed tree, not only INI/.
        Put(seed / "skin" / "knob.png", "png");
        return seed;
    }

    // Declared before m_root, which is initialised from it; members are built in declaration
    // order, so swapping the two would read an unbuilt folder.
    test::TempFolder m_folder{"vantrel-data"};
    fs::path m_root = m_folder.Path();
};

TEST_F(DataFolderTest, PicksTheFirstUsableFolder) {
    enum Where { None, Explicit, ExplicitInWork, Work, Xdg, Home };
    // One row per scenario, and the expected Where names the winning candidate. The rows fix the
    // priority: a non-empty explicit folder (even without INI/), then the working dir if it has
    // INI/, then an absolute XDG data home, then HOME. An empty explicit path fails outright
    // instead of falling through.
    const struct {
        const char* what;
        const char* explicitDir;  // null: not given
        bool workHasIni;
        const char* xdg;  // null: unset; "abs" becomes an absolute folder
        bool home;
        bool seed;
        bool userHasIni;
        Where expected;
    } cases[] = {
        {"explicit wins even without INI", "abs", true, "abs", true, true, true, Explicit},
        {"relative explicit is taken in the working dir", "mine", true, "abs", true, true, false,
         ExplicitInWork},
        {"working dir with INI", nullptr, true, "abs", true, true, true, Work},
        {"XDG, seeded", nullptr, false, "abs", true, true, false, Xdg},
        {"relative XDG is ignored", nullptr, false, "rel/data", true, true, false, Home},
        {"empty XDG is ignored", nullptr, false, "", true, true, false, Home},
        {"HOME when XDG is unset", nullptr, false, nullptr, true, true, false, Home},
        {"user folder already filled, no seed", nullptr, false, "abs", true, false, true, Xdg},
        {"nowhere to put a user folder", nullptr, false, nullptr, false, true, false, None},
        {"empty user folder and no seed", nullptr, false, "abs", true, false, false, None},
        {"empty explicit path", "", true, "abs", true, true, true, None},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh base folder, so folders made by earlier rows cannot satisfy later
        // ones.
        const fs::path base = m_root / ("case" + std::to_string(index++));
        const fs::path work = base / "work";
        const fs::path xdgData = base / "xdg" / "vantrel";
        const fs::path homeData = base / "home" / ".local" / "share" / "vantrel";
        fs::create_directories(work);
        if (c.workHasIni) fs::create_directories(work / "INI");

        DataFolderOptions options;
        options.workingDir = work;
        if (c.explicitDir) {
            options.explicitDir =
                std::string(c.explicitDir) == "abs" ? base / "explicit" : fs::path(c.explicitDir);
        }
        if (c.xdg) {
            options.xdgDataHome =
                std::string(c.xdg) == "abs" ? (base / "xdg").string() : std::string(c.xdg);
        }
        if (c.home) options.home = (base / "home").string();
        if (c.seed) {
            // The first seed does not exist, so the resolver has to skip it and use the second.
            options.seedDirs = {base / "absent", base / "seed"};
            Put(base / "seed" / "INI" / "InitFile.dat", "seed");
        }
        // Both user locations get INI/, so the outcome does not depend on which one is checked.
        if (c.userHasIni) {
            fs::create_directories(xdgData / "INI");
            fs::create_directories(homeData / "INI");
        }

        std::string error;
        const std::optional<fs::path> got = ResolveDataFolder(options, &error);
        switch (c.expected) {
            // A failed resolve must come with a message; continue skips the INI/ check below,
            // which needs a path.
            case None:
                EXPECT_FALSE(got);
                EXPECT_FALSE(error.empty());
                continue;
            case Explicit:
                EXPECT_EQ(got, base / "explicit");
                break;
            case ExplicitInWork:
                EXPECT_EQ(got, work / c.explicitDir);
                break;
            case Work:
                EXPECT_EQ(got, work);
                break;
            case Xdg:
                EXPECT_EQ(got, xdgData);
                break;
            case Home:
                EXPECT_EQ(got, homeData);
                break;
        }
        // Whether seeded now or already present, a chosen user folder must hold INI/ afterwards.
        if (c.expected == Xdg || c.expected == Home) {
            EXPECT_TRUE(fs::is_directory(*got / "INI"));
        }
    }
}

TEST_F(DataFolderTest, SeedsFromTheFirstShippedCopyWithoutOverwriting) {
    const fs::path empty = m_root / "empty-seed";  // exists but holds no INI/
    fs::create_directories(empty / "skin");
    // Seeds are tried in order. empty-seed has no INI/ and is passed over, and seed is used.
    // later-seed is never read, which Later.dat proves.
    const fs::path seed = MakeSeed("seed");
    const fs::path later = MakeSeed("later-seed");
    Put(later / "INI" / "Later.dat", "never copied");

    DataFolderOptions options;
    // m_root has no INI/, so resolution falls through to the XDG folder and must seed it.
    options.workingDir = m_root;
    options.xdgDataHome = (m_root / "xdg").string();
    options.seedDirs = {empty, seed, later};
    const fs::path user = m_root / "xdg" / "vantrel";

    ASSERT_EQ(ResolveDataFolder(options), user);
    EXPECT_EQ(Bytes(user / "INI" / "InitFile.dat"), "seed settings");
    EXPECT_EQ(Bytes(user / "INI" / "Presets" / "Default.dat"), "seed preset");
    EXPECT_EQ(Bytes(user / "skin" / "knob.png"), "png");
    EXPECT_FALSE(fs::exists(user / "INI" / "Later.dat"));

    // The user edits a file; a newer shipped copy adds one.
    Put(user / "INI" / "InitFile.dat", "mine");
    Put(seed / "INI" / "New.dat", "new");
    // The second resolve copies only files the user lacks. The edited InitFile.dat keeps its
    // bytes, while New.dat from the same seed is added.
    ASSERT_EQ(ResolveDataFolder(options), user);
    EXPECT_EQ(Bytes(user / "INI" / "InitFile.dat"), "mine");
    EXPECT_EQ(Bytes(user / "INI" / "New.dat"), "new");
}

TEST_F(DataFolderTest, ReportsAFolderThatCannotBeMade) {
    MakeSeed("seed");
    // A plain file sits where the user folder would be created, so making it fails.
    Put(m_root / "xdg" / "vantrel", "a file where the folder should be");
    DataFolderOptions options;
    options.workingDir = m_root;
    options.xdgDataHome = (m_root / "xdg").string();
    options.seedDirs = {m_root / "seed"};

    std::string error;
    EXPECT_FALSE(ResolveDataFolder(options, &error));
    // The message must name the folder that could not be made.
    EXPECT_NE(error.find((m_root / "xdg" / "vantrel").string()), std::string::npos) << error;
}

TEST(DataFolderPathsTest, ShippedCopiesSitBesideTheProgram) {
    // Seed folders are data/ and share/vantrel, both under the parent of the executable's
    // directory. An empty directory gives no seeds.
    EXPECT_EQ(DefaultSeedDirs("/opt/v/bin"),
              (std::vector<fs::path>{"/opt/v/data", "/opt/v/share/vantrel"}));
    EXPECT_TRUE(DefaultSeedDirs("").empty());

    // For the running test binary, the result must be an existing absolute folder.
    const fs::path exeDir = ExecutableDir();
    EXPECT_TRUE(exeDir.is_absolute());
    EXPECT_TRUE(fs::is_directory(exeDir));
}

}  // namespace
}  // namespace vantrel
