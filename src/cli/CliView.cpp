/*
 * Handles the view command: reads flags and options, loads each measurement file given, checks
 * that views needing the phase get it, and with plot support draws all measurements into one PNG.
 * All argument checks happen before any file is read; usage errors go through report.Usage, load
 * and drawing errors through report.Fail. The dips printed and drawn are judged from the first
 * measurement only. Without plot support the arguments and files are still checked and the command
 * then fails.
 */
#include "cli/CliView.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliFitOptions.h"
#include "core/analysis/MeasurementViews.h"
#ifdef VANTREL_HAVE_PLOT
#include "plot/ViewPicture.h"
#endif

namespace vantrel {
namespace {

constexpr const char* kViews =
    "magnitude|phase|excess-phase|group-delay|impulse|step|waterfall|spectrogram";
const std::string kSynopsis = std::string("takes MEASUREMENT... --out FILE.png [--view ") +
                              kViews +
                              "] [--smoothing 0|1|3|6|12|24|48] [--unwrapped] [--db] "
                              "[--size WIDTHxHEIGHT]";

// Flags take no value: they are taken out before the options are split.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
    // Only the first occurrence is removed; a repeated flag stays in args for SplitCliArguments to
    // judge.
    const auto at = std::find(args.begin(), args.end(), flag);
    if (at == args.end()) return false;
    args.erase(at);
    return true;
}

}  // namespace

int RunViewCommand(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    const CliReport report{err, "view"};
    std::vector<std::string> args = given;
    // The two flags are taken out first so the splitter sees only options and positionals.
    const bool unwrapped = TakeFlag(args, "--unwrapped");
    const bool db = TakeFlag(args, "--db");
    const CliArguments arguments =
        SplitCliArguments(args, {"--out", "--view", "--smoothing", "--size"});
    if (!arguments.Problem.empty()) return report.Usage(arguments.Problem);
    const auto png = arguments.Option("--out");
    // At least one measurement and a non-empty --out are required.
    if (arguments.Positional.empty() || !png || png->empty()) return report.Usage(kSynopsis);
    ViewKind kind = ViewKind::Magnitude;
    if (const auto name = arguments.Option("--view")) {
        const auto parsed = ViewKindFromName(*name);
        if (!parsed) return report.Usage(std::string("--view must be one of ") + kViews);
        kind = *parsed;
    }
    ViewOptions options;
    // Used when --smoothing is absent.
    options.SmoothingFraction = 12.0;
    if (const auto smoothing = arguments.Option("--smoothing")) {
        // The number must parse up to 48 and also be in the list, e.g. 8 parses but is refused.
        const auto fraction = ParseCliNumber(*smoothing, 48);
        constexpr unsigned long kFractions[] = {0, 1, 3, 6, 12, 24, 48};
        if (!fraction || std::find(std::begin(kFractions), std::end(kFractions), *fraction) ==
                             std::end(kFractions)) {
            return report.Usage("--smoothing must be 0 (none), 1, 3, 6, 12, 24 or 48");
        }
        options.SmoothingFraction = static_cast<double>(*fraction);
    }
    options.WrappedPhase = !unwrapped;
    options.TimeDb = db;
    int width = 1200;
    int height = 700;
    if (const auto size = arguments.Option("--size")) {
        char tail = 0;
        // sscanf returns 2 only when nothing follows the height: "800x600" gives 2, "800x600px"
        // gives 3 and is refused.
        if (std::sscanf(size->c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 100 ||
            height < 100 || width > 8000 || height > 8000) {
            return report.Usage("--size must be WIDTHxHEIGHT, each 100..8000 pixels");
        }
    }

    std::vector<ViewMeasurement> measurements;
    for (const std::string& file : arguments.Positional) {
        const ViewMeasurementRead read = LoadViewMeasurement(file);
        if (!read.Data) return report.Fail(file + ": " + read.Error);
        if (!read.Note.empty()) out << "note: " << file << ": " << read.Note << '\n';
        // Each file is checked as it loads, so the first file without phase stops the command
        // before any drawing.
        if (ViewNeedsPhase(kind) && !read.Data->HasPhase()) {
            return report.Fail(file + ": the " + std::string(ViewKindName(kind)) +
                               " view needs the phase, and the file has none");
        }
        measurements.push_back(*read.Data);
    }
#ifdef VANTREL_HAVE_PLOT
    ViewPicture picture;
    picture.Kind = kind;
    picture.Options = options;
    picture.Width = width;
    picture.Height = height;
    // measurements has at least one entry because the positional list was checked non-empty above.
    picture.Dips = MeasurementDips(measurements.front());
    for (const JudgedDip& dip : picture.Dips) {
        // Adding 0.5 before truncating rounds to the nearest hertz, e.g. 62.6 Hz prints as 63.
        out << "dip at " << static_cast<long>(dip.Hz + 0.5) << " Hz: " << DipKindText(dip.Kind)
            << '\n';
    }
    picture.Measurements = std::move(measurements);
    // An empty string means the picture was written.
    const std::string problem = SaveViewPicture(picture, *png);
    if (!problem.empty()) return report.Fail(problem);
    out << ViewKindName(kind) << " view written to " << *png << '\n';
    return 0;
#else
    return report.Fail("this vantrel-cli was built without Qt, which draws the pictures");
#endif
}

}  // namespace vantrel
