#pragma once

// The folder of real measurement files a benchmark reads: its first argument when that is no
// option (taken out of the arguments), else the shared measurements beside the source tree.

#include <filesystem>
#include <string>

namespace vantrel {

inline std::filesystem::path TakeMeasurementFolder(int& argc, char** argv) {
    std::filesystem::path folder = VANTREL_SOURCE_DIR "/../shared/measurements";
    if (argc > 1 && std::string(argv[1]).rfind("--", 0) != 0) {
        folder = argv[1];
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    return folder;
}

}  // namespace vantrel
