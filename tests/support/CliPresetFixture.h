#pragma once

// A command of vantrel-cli that rewrites a preset file, run on a fresh preset in a folder of its
// own: its output lines and the preset as it reads back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "core/model/PresetFile.h"
#include "support/TempFolder.h"

namespace vantrel::test {

inline std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliPresetFixture : public ::testing::Test {
protected:
    CliPresetFixture(std::string command, const std::string& folder)
        : m_command(std::move(command)), m_folder(folder) {}

    void SetUp() override {
        InitSetups(m_model);
        ASSERT_TRUE(SavePresetFile(m_model, m_preset));
    }

    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), m_command);
        m_out.str({});
        m_err.str({});
        return RunCli(args, m_out, m_err);
    }

    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(m_out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ParameterModel Reloaded() const {
        ParameterModel model;
        InitSetups(model);
        EXPECT_TRUE(LoadPresetFile(model, m_preset));
        return model;
    }

    std::string m_command;
    TempFolder m_folder;
    std::filesystem::path m_preset = m_folder / "Tune.dat";
    ParameterModel m_model;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

}  // namespace vantrel::test
