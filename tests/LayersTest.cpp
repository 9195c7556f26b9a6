// The source tree's layers: a file includes only from its own folder or a folder below it, and
// the core library never includes Qt. The table is the one place that says the order.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Folder under src/ -> its rank. A file may include from a folder of lower rank, or its own.
const std::map<std::string, int>& Ranks() {
    static const std::map<std::string, int> ranks = {
        {"core/platform", 0},
        {"core/model", 1},
        {"core/link", 2},
        {"core/response", 2},
        {"core/skin", 2},
        {"core/autoeq", 3},
        {"core/measure", 3},
        {"core/analysis", 4},
        {"core/live", 4},
        {"core/tune", 4},
        {"plot", 5},
        {"sim", 6},
        {"cli", 6},
        {"ui/controls", 10},
        {"ui/dialogs", 11},
        {"ui/skin", 11},
        {"ui/curves", 12},
        {"ui/window", 13},
        {"ui/app", 14},
    };
    return ranks;
}

fs::path SourceRoot() { return fs::path(VANTREL_SOURCE_DIR) / "src"; }

std::string FolderOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

struct Include {
    int line = 0;
    std::string target;
    bool angled = false;
};

// `#include <x>` or `#include "x"`, blanks allowed around the '#'; nothing for any other line.
// (Read by hand: GCC 12 warns falsely inside <regex> in a sanitizer build.)
std::optional<Include> ParseInclude(const std::string& text, int line) {
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    skipBlanks();
    if (i >= text.size() || text[i] != '#') return std::nullopt;
    ++i;
    skipBlanks();
    if (text.compare(i, 7, "include") != 0) return std::nullopt;
    i += 7;
    skipBlanks();
    if (i >= text.size() || (text[i] != '<' && text[i] != '"')) return std::nullopt;
    const bool angled = text[i] == '<';
    const std::size_t start = i + 1;
    const std::size_t end = text.find_first_of(">\"", start);
    if (end == std::string::npos || end == start) return std::nullopt;
    return Include{line, text.substr(start, end - start), angled};
}

std::vector<Include> IncludesOf(const fs::path& file) {
    std::vector<Include> out;
    std::ifstream in(file);
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        if (const auto include = ParseInclude(text, ++line)) out.push_back(*include);
    }
    return out;
}

bool IsQtHeader(const std::string& header) {
    return (header.size() > 1 && header[0] == 'Q' && std::isupper(static_cast<unsigned char>(
                                                         header[1]))) ||
           header.rfind("Qt", 0) == 0;
}

// What is wrong with `relative`'s includes; empty when nothing.
std::vector<std::string> Faults(const std::string& relative, const fs::path& file) {
    std::vector<std::string> faults;
    const std::string folder = FolderOf(relative);
    const auto own = Ranks().find(folder);
    if (own == Ranks().end()) {
        faults.push_back(relative + ": folder '" + folder + "' has no layer");
        return faults;
    }
    const bool core = folder.rfind("core/", 0) == 0 || folder == "sim" || folder == "cli";
    for (const Include& inc : IncludesOf(file)) {
        const std::string where = relative + ":" + std::to_string(inc.line) + ": ";
        if (inc.angled) {
            if (core && IsQtHeader(inc.target)) faults.push_back(where + "Qt in the core: " + inc.target);
            continue;
        }
        const std::string target = FolderOf(inc.target);
        if (target == folder) continue;
        const auto other = Ranks().find(target);
        if (other == Ranks().end()) {
            faults.push_back(where + "includes from an unknown folder: " + inc.target);
        } else if (other->second >= own->second) {
            faults.push_back(where + "includes from a layer not below its own: " + inc.target);
        }
    }
    return faults;
}

TEST(LayersTest, EveryIncludeGoesDownAndTheCoreHasNoQt) {
    ASSERT_TRUE(fs::is_directory(SourceRoot())) << SourceRoot();
    std::vector<std::string> faults;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot())) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) {
            continue;
        }
        ++files;
        const std::string relative = fs::relative(p, SourceRoot()).generic_string();
        for (std::string& f : Faults(relative, p)) faults.push_back(std::move(f));
    }
    EXPECT_GT(files, 100);
    std::ostringstream all;
    for (const std::string& f : faults) all << f << '\n';
    EXPECT_TRUE(faults.empty()) << all.str();
}

// The check itself: an upward include, a sideways one and Qt in the core are each found.
TEST(LayersTest, TheCheckFindsEachKindOfFault) {
    const fs::path dir = fs::temp_directory_path() / "vantrel-layers-test";
    fs::create_directories(dir);
    struct Case {
        const char* relative;
        const char* text;
        bool fault;
    };
    const Case cases[] = {
        {"core/model/A.cpp", "#include \"core/platform/IniFile.h\"\n#include <vector>\n", false},
        {"core/model/B.cpp", "#include \"ui/app/VantrelDlg.h\"\n", true},
        {"core/model/C.cpp", "#include <QString>\n", true},
        {"core/link/D.cpp", "#include \"core/response/ExactResponse.h\"\n", true},
        {"ui/curves/E.cpp", "#include \"ui/window/SkinLayout.h\"\n", true},
        {"ui/app/F.cpp", "#include <QWidget>\n#include \"ui/curves/CSpectrumCtl.h\"\n", false},
        {"cli/G.cpp", "#include \"ui/controls/CKnob.h\"\n", true},
        {"misc/H.cpp", "\n", true},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "probe.cpp";
        std::ofstream(file) << c.text;
        EXPECT_EQ(!Faults(c.relative, file).empty(), c.fault) << c.relative;
    }
    fs::remove_all(dir);
}

// --- The tune's one writer ------------------------------------------------------------------------

// The model types a writer could reach the tune through.
const char* const kModelTypes[] = {"ParameterModel", "SetupRecord", "ChannelRecord", "EqPoint"};

// What in `text` (the file `relative` below src/) would let code other than the tune owner write
// the tune: in the owner's class, a model type handed out or taken by a reference or pointer that
// is not const, or a friend other than the tests' way in; anywhere else, a const_cast or that way
// in named. Empty when nothing.
std::vector<std::string> OwnerFaults(const std::string& relative, const std::string& text) {
    std::vector<std::string> faults;
    const bool ownerHeader = relative == "core/model/TuneOwner.h";
    if (relative.rfind("core/model/TuneOwner.", 0) != 0) {
        if (text.find("TuneOwnerAccess") != std::string::npos) {
            faults.push_back(relative + ": gets past the tune owner (TuneOwnerAccess)");
        }
        if (text.find("const_cast") != std::string::npos) {
            faults.push_back(relative + ": casts const away");
        }
        return faults;
    }
    if (!ownerHeader) return faults;
    const std::size_t begin = text.find("class TuneOwner {");
    const std::size_t end = text.find("\n};", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        faults.push_back(relative + ": no class TuneOwner");
        return faults;
    }
    const std::string owner = text.substr(begin, end - begin);
    for (const char* type : kModelTypes) {
        const std::string name(type);
        for (std::size_t at = owner.find(name); at != std::string::npos;
             at = owner.find(name, at + name.size())) {
            const std::size_t after = at + name.size();
            const bool handle = after < owner.size() && (owner[after] == '&' || owner[after] == '*');
            const bool constant = at >= 6 && owner.compare(at - 6, 6, "const ") == 0;
            if (handle && !constant) {
                faults.push_back(relative + ": the owner hands out a writable " + name + ": " +
                                 owner.substr(at, owner.find('\n', at) - at));
            }
        }
    }
    for (std::size_t at = owner.find("friend "); at != std::string::npos;
         at = owner.find("friend ", at + 1)) {
        const std::string line = owner.substr(at, owner.find('\n', at) - at);
        if (line != "friend struct test::TuneOwnerAccess;") {
            faults.push_back(relative + ": a friend of the tune owner: " + line);
        }
    }
    return faults;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tune changes only through its owner: no source gets a writable model out of it.
TEST(LayersTest, OnlyTheTuneOwnerWritesTheTune) {
    ASSERT_TRUE(fs::exists(SourceRoot() / "core/model/TuneOwner.h"));
    std::vector<std::string> faults;
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot())) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) {
            continue;
        }
        const std::string relative = fs::relative(p, SourceRoot()).generic_string();
        for (std::string& f : OwnerFaults(relative, ReadAll(p))) faults.push_back(std::move(f));
    }
    std::ostringstream all;
    for (const std::string& f : faults) all << f << '\n';
    EXPECT_TRUE(faults.empty()) << all.str();
}

// The check itself: each way past the owner is found, and the owner's own sound interface is not.
TEST(LayersTest, TheOwnerCheckFindsEachWayPastTheOwner) {
    const std::string sound =
        "class TuneOwner {\npublic:\n    const ParameterModel& Model() const { return m; }\n"
        "    void Edit(const ParameterModel& next);\nprivate:\n"
        "    friend struct test::TuneOwnerAccess;\n    ParameterModel m;\n};\n"
        "bool NormaliseCurrentSetup(ParameterModel& model);\n";
    struct Case {
        const char* relative;
        std::string text;
        bool fault;
    };
    const Case cases[] = {
        {"core/model/TuneOwner.h", sound, false},
        {"core/model/TuneOwner.h",
         "class TuneOwner {\npublic:\n    ParameterModel& Model() { return m; }\n};\n", true},
        {"core/model/TuneOwner.h",
         "class TuneOwner {\npublic:\n    SetupRecord* Current();\n};\n", true},
        {"core/model/TuneOwner.h", "class TuneOwner {\n    friend class VantrelDlg;\n};\n", true},
        {"ui/app/A.cpp", "auto& m = const_cast<ParameterModel&>(tune.Model());\n", true},
        {"ui/app/B.cpp", "test::TuneOwnerAccess::Model(tune).ANS = 0;\n", true},
        {"ui/app/C.cpp", "ParameterModel next = tune.Model();\nnext.ANS = 0;\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!OwnerFaults(c.relative, c.text).empty(), c.fault) << c.relative << ":\n"
                                                                     << c.text;
    }
}

}  // namespace
