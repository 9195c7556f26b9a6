/*
 * Runs the whole-configuration commands (download, store, switch, firmware-update) by driving a
 * CDspCtlThread worker in the calling thread, with a sink that prints and records the worker's
 * result texts and a questions object that answers from the command-line flags. RunTransferCommand
 * checks the arguments through TransferUsageProblem, parses the flags again, checks --model-index
 * against the catalogue on disk, then builds one Transfer and calls the method for the command.
 * Switch and UpdateFirmware judge success only by the exact result texts the sink recorded. A
 * failure that no step has explained gets a last line naming the adaptor.
 */
#include "cli/CliTransfer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "cli/Cli.h"
#include "core/link/CDspCtlThread.h"
#include "core/link/FirmwareFiles.h"
#include "core/model/DeviceCatalogue.h"
#include "core/model/PresetFile.h"
#include "core/model/SetupTransfer.h"

namespace vantrel {

namespace {

// Result texts go to standard output as they arrive, so a script sees them in order.
class PrintingSink final : public WorkerSink {
public:
    explicit PrintingSink(std::ostream& out) : m_out(out) {}
    void PostToWindow(WindowMessage message) override {
        // Only result texts are printed and kept; every other window message is dropped here.
        if (message.message != UM_RESULT_TEXT) return;
        m_out << message.text << "\n";
        // The texts are kept so that Saw and Count can judge the outcome after the worker returns.
        m_texts.push_back(std::move(message.text));
    }
    // A whole-text, exact match: a text that only contains the wanted words does not count.
    bool Saw(const std::string& text) const {
        return std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end();
    }
    std::size_t Count() const { return m_texts.size(); }

private:
    std::ostream& m_out;
    std::vector<std::string> m_texts;
};

// The update offers are answered by --yes, the device selection by --model-index.
class FlagQuestions final : public WorkerQuestions {
public:
    FlagQuestions(std::ostream& out, bool yes, std::optional<unsigned long> modelIndex)
        : m_out(out), m_yes(yes), m_modelIndex(modelIndex) {}
    bool AskYesNo(const std::string& text) override {
        // Newlines become spaces so each question and its answer take one output line.
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        m_out << line << (m_yes ? " [yes]" : " [no: give --yes to accept]") << "\n";
        // The answer is always the --yes flag; the printed suffix shows which way it went.
        return m_yes;
    }
    std::optional<std::uint8_t> SelectDevice(const DeviceCatalogue& catalogue,
                                             std::uint16_t) override {
        // A missing index, or one past the last entry, cancels the selection. The range shown is
        // 0..size-1, e.g. 0..2 for three entries, and 0..0 for an empty catalogue.
        if (!m_modelIndex || *m_modelIndex >= catalogue.Entries.size()) {
            m_out << "Device Select: cancelled (give --model-index K, 0.."
                  << (catalogue.Entries.empty() ? 0 : catalogue.Entries.size() - 1) << ")\n";
            return std::nullopt;
        }
        m_out << "Device Select: " << catalogue.Entries[*m_modelIndex].Name << "\n";
        // ParseIndex caps the value at kMaxCatalogueIndex, so it fits the one byte returned.
        return static_cast<std::uint8_t>(*m_modelIndex);
    }

private:
    std::ostream& m_out;
    bool m_yes;
    std::optional<unsigned long> m_modelIndex;
};

// The device selection answers with one byte.
constexpr unsigned long kMaxCatalogueIndex = 254;

std::optional<unsigned long> ParseIndex(const std::string& text, unsigned long max) {
    // Only plain digits pass: "", "-1", "+3" and " 3" are all rejected before strtoul sees them.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
    // An overlong digit string makes strtoul return ULONG_MAX, which the max check below then
    // rejects.
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > max) return {};
    return value;
}

struct Flags {
    std::vector<std::string> positional;
    bool yes = false;
    std::optional<unsigned long> modelIndex;
    std::optional<unsigned long> activate;
};

// Each value option consumes the argument after it; a missing or bad value, or any other argument
// starting with "--", stops parsing with the reason in problem. A repeated option keeps its last
// value.
std::optional<Flags> ParseFlags(const std::vector<std::string>& args, std::string& problem) {
    Flags flags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--yes") {
            flags.yes = true;
        } else if (a == "--model-index" || a == "--activate") {
            const bool activate = a == "--activate";
            std::optional<unsigned long> value;
            if (i + 1 < args.size()) {
                // --activate is read as a setup ordinal bounded by kSetupCount; --model-index as a
                // catalogue index up to kMaxCatalogueIndex.
                value = activate ? ParseCliOrdinal(args[++i], kSetupCount)
                                 : ParseIndex(args[++i], kMaxCatalogueIndex);
            }
            if (!value) {
                problem = a + (activate ? " needs a setup N, 1..4" : " needs a catalogue entry K");
                return std::nullopt;
            }
            (activate ? flags.activate : flags.modelIndex) = value;
        } else if (a.rfind("--", 0) == 0) {
            problem = "unknown option " + a;
            return std::nullopt;
        } else {
            flags.positional.push_back(a);
        }
    }
    return flags;
}

DeviceCatalogue LoadCatalogueOrEmpty(const std::filesystem::path& dataFolder) {
    // A catalogue that cannot be loaded gives an empty one, so callers see zero entries rather
    // than an error.
    return LoadDeviceCatalogue(dataFolder / kCatalogueFile).value_or(DeviceCatalogue{});
}

// m_sink and m_questions are declared before m_worker, so both exist when the worker's constructor
// takes them.
class Transfer {
public:
    Transfer(const TransferContext& context, std::ostream& out, std::ostream& err,
             const Flags& flags)
        : m_context(context),
          m_err(err),
          m_sink(out),
          m_questions(out, flags.yes, flags.modelIndex),
          m_worker(m_sink, m_questions, *context.clock, context.dataFolder) {
        m_worker.SetAdaptor(context.host, context.port);
    }

    // Identity, firmware checks, download and activation, then the window's takeover, written to
    // a preset file with the marks and all four setups.
    bool Download(const std::filesystem::path& preset) {
        // The number of catalogue entries goes into the connection sequence.
        const DeviceCatalogue catalogue = LoadCatalogueOrEmpty(m_context.dataFolder);
        if (!m_worker.Procedures().ConnectSequence(m_context.version,
                                                   static_cast<int>(catalogue.Entries.size()))) {
            // ConnectSequence gives no reason of its own, so one is derived here when the template
            // pair is what failed.
            ExplainMissingTemplate("download");
            return false;
        }
        const ParameterModel model = AmplifierTune();
        // The save's progress texts are the window's; a local file needs none of them.
        if (!SavePresetFile(model, preset)) {
            return Fail("download: cannot write the preset file " + preset.string());
        }
        return true;
    }

    // Reads the amplifier's own image and tune first, so that its control words, every byte the
    // tool does not write and every value the preset lacks survive, then stores the preset's
    // values over that tune.
    bool Store(const std::filesystem::path& preset, std::optional<unsigned long> activate) {
        ParameterModel model;
        // The preset file is read before anything is sent, so a bad file ends the command with the
        // amplifier untouched.
        InitSetups(model);
        if (const PresetRead read = LoadPresetFile(model, preset); !read) {
            return Fail("store: cannot read the preset file " + preset.string() + ": " +
                        read.reason + "; nothing was sent to the amplifier");
        }
        WorkerState& state = m_worker.State();
        // The catalogue is reloaded before identification, which writes into state.identity.
        m_worker.Procedures().ReloadCatalogue();
        if (!m_worker.Socket().Identify(state.identity.data())) {
            Print("Communication fail, please retry.");
            return false;
        }
        if (!m_worker.Procedures().DownloadSetups()) {
            ExplainMissingTemplate("store");
            return false;
        }
        // Read once more, now over the amplifier's tune (it was read whole above).
        model = AmplifierTune();
        LoadPresetFile(model, preset);
        SetStoreExtras(state, model);
        // The setup stored to is --activate when given, otherwise the preset's current setup
        // index.
        const auto setup = static_cast<std::uint8_t>(activate.value_or(
            static_cast<unsigned long>(model.CurrentSetupIndex)));
        return m_worker.Procedures().StoreSetups(model.Setups, setup);
    }

    // A paced setup load, as the window's setup buttons send it.
    bool Switch(std::uint8_t setup) {
        m_worker.Post(TM_LOAD_SETUP, setup);
        // Pumps the worker until a result text arrives: process pending work, then sleep until the
        // next timer. It stops early when no timer is left, leaving no text and a false result.
        while (m_sink.Count() == 0) {
            m_worker.ProcessPending();
            if (m_sink.Count() != 0) break;
            const auto next = m_worker.NextTimerIn();
            if (!next) break;
            // At least 1 ms, so a timer due now does not turn the loop into a busy spin.
            m_context.clock->SleepMs(std::max<std::int64_t>(*next, 1));
        }
        // Only this exact text counts as success.
        return m_sink.Saw("Load setup OK.");
    }

    // Whether a failure has said what failed beyond the tool's own result texts.
    bool Explained() const { return m_explained; }
    // The last connection was refused: nothing listens at the adaptor's address.
    bool Refused() { return m_worker.Socket().LastRefused(); }

    bool UpdateFirmware() {
        m_worker.Procedures().UpdateOnDemand(m_context.version);
        // Success is this exact text, spelled as the worker posts it.
        return m_sink.Saw("Firmare update success!");
    }

private:
    // The tune downloaded last, taken over as the window takes it.
    ParameterModel AmplifierTune() {
        WorkerState& state = m_worker.State();
        ParameterModel model;
        InitSetups(model);
        auto image = std::make_unique<DeviceImage>();
        std::array<std::uint8_t, 6> marks{};
        SetupArray setups{};
        {
            // The image, marks and setups are copied under the state's mutex so the worker cannot
            // change them mid-copy.
            std::lock_guard lock(state.mutex);
            *image = state.current;
            marks = state.channelAssign;
            setups = state.setups;
        }
        TakeOverSetups(model, setups, *image, state.noiseKiller, state.activeSetup,
                       LoadCatalogueOrEmpty(m_context.dataFolder));
        TakeOverMarks(model, marks);
        return model;
    }

    // Printed through the sink, so it is echoed and recorded like the worker's own texts.
    void Print(const std::string& text) { m_sink.PostToWindow({UM_RESULT_TEXT, text, 0, {}}); }

    // Returns false so callers can return it directly; the flag stops RunTransferCommand adding
    // its generic adaptor line.
    bool Fail(const std::string& text) {
        m_err << "vantrel-cli: " << text << "\n";
        m_explained = true;
        return false;
    }

    // A download without its template pair fails without a result text of the tool's own, so the
    // reason is given here. The pair is chosen as the download chooses it: by the model code the
    // amplifier reported.
    void ExplainMissingTemplate(const std::string& command) {
        const WorkerState& state = m_worker.State();
        // The pair is E2 unless the catalogue entry matching identity[1] is a bass amplifier,
        // which takes E3.
        std::string name = "E2";
        if (const auto index = FindCatalogueEntry(state.catalogue, state.identity[1])) {
            if (state.catalogue.Entries[*index].Type == kBassAmplifierType) name = "E3";
        }
        const FirmwarePair pair = FirmwarePairPath(m_context.dataFolder, name);
        // When the template assembles, the failure had another cause and nothing is added here.
        if (AssembleTemplateImage(pair)) return;
        Fail(command + ": cannot read the download template " + pair.r0.string() + " and " +
             pair.r1.string());
    }

    const TransferContext& m_context;
    std::ostream& m_err;
    PrintingSink m_sink;
    FlagQuestions m_questions;
    CDspCtlThread m_worker;
    bool m_explained = false;
};

}  // namespace

bool IsTransferCommand(const std::string& command) {
    return command == "download" || command == "store" || command == "switch" ||
           command == "firmware-update";
}

std::optional<std::string> TransferUsageProblem(const std::string& command,
                                                const std::vector<std::string>& args) {
    std::string problem;
    const auto flags = ParseFlags(args, problem);
    if (!flags) return problem;
    if (command == "firmware-update") {
        // firmware-update takes only options, and --model-index is required.
        if (!flags->positional.empty()) return "takes no arguments besides its options";
        if (!flags->modelIndex) return "needs --model-index K";
        return std::nullopt;
    }
    // The other three commands take exactly one positional argument: a preset file, or for switch
    // a setup ordinal.
    if (flags->positional.size() != 1) {
        return command == "switch" ? "takes N (setup 1..4)" : "takes one argument: PRESET";
    }
    if (command == "switch" && !ParseCliOrdinal(flags->positional[0], kSetupCount)) {
        return "N must be 1..4";
    }
    return std::nullopt;
}

int RunTransferCommand(const std::string& command, const std::vector<std::string>& args,
                       const TransferContext& context, std::ostream& out, std::ostream& err) {
    auto usage = [&](const std::string& text) {
        err << "vantrel-cli: " << command << ": " << text << " (see vantrel-cli --help)\n";
        // Every usage error exits with 2.
        return 2;
    };
    if (const auto problem = TransferUsageProblem(command, args)) return usage(*problem);
    std::string problem;
    // TransferUsageProblem has already parsed these same arguments without a problem, which is why
    // flags is dereferenced below unchecked.
    const auto flags = ParseFlags(args, problem);
    // The index is checked against the catalogue only now, since that needs the data folder; an
    // empty catalogue gets its own message naming the file.
    if (flags->modelIndex) {
        const std::size_t entries = LoadCatalogueOrEmpty(context.dataFolder).Entries.size();
        if (*flags->modelIndex >= entries) {
            return usage(entries == 0
                             ? "--model-index: the device catalogue " +
                                   (context.dataFolder / kCatalogueFile).string() +
                                   " has no entries"
                             : "--model-index K must be 0.." + std::to_string(entries - 1));
        }
    }
    Transfer transfer(context, out, err, *flags);
    bool ok = false;
    if (command == "download") {
        ok = transfer.Download(flags->positional[0]);
    } else if (command == "store") {
        ok = transfer.Store(flags->positional[0], flags->activate);
    } else if (command == "switch") {
        ok = transfer.Switch(static_cast<std::uint8_t>(
            ParseCliOrdinal(flags->positional[0], kSetupCount).value_or(0)));
    } else {
        ok = transfer.UpdateFirmware();
    }
    if (!ok && !transfer.Explained()) {
        const std::string adaptor = context.host + ":" + std::to_string(context.port);
        err << "vantrel-cli: " << command << ": "
            << (transfer.Refused() ? AdaptorProblem(adaptor, true)
                                   : "failed with the adaptor at " + adaptor)
            << "\n";
    }
    return ok ? 0 : 1;
}

}  // namespace vantrel
