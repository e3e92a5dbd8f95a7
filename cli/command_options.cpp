#include "cli/command_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "base/thread_pool.h"
#include "base/whole_number.h"
#include "cli/terminal_text.h"
#include "convert/output_naming.h"
#include "convert/pixel_limit.h"

namespace {

enum LongOnly {
    kExt = 256,
    kJpeg,
    kFormat,
    kMaxPixels,
    kAutoTrim,
    kTrimLevel,
    kErrorSkip,
    kProfile,
    kFilesFrom,
    kReport,
    kHelp,
    kList,
    kKeepExtension,
    kNoPreserve,
    kNoProfile,
    kSummary,
};

const option kOptions[] = {
    {"dest", required_argument, nullptr, 'd'},
    {"ext", required_argument, nullptr, kExt},
    {"jpeg", required_argument, nullptr, kJpeg},
    {"format", required_argument, nullptr, kFormat},
    {"max-pixels", required_argument, nullptr, kMaxPixels},
    {"auto-trim", no_argument, nullptr, kAutoTrim},
    {"trim-level", required_argument, nullptr, kTrimLevel},
    {"error-skip", no_argument, nullptr, kErrorSkip},
    {"profile", required_argument, nullptr, kProfile},
    {"recursive", no_argument, nullptr, 'r'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"report", required_argument, nullptr, kReport},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"jobs", required_argument, nullptr, 'j'},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, kHelp},
    {"list", no_argument, nullptr, kList},
    {"output", required_argument, nullptr, 'o'},
    {"keep-extension", no_argument, nullptr, kKeepExtension},
    {"no-preserve", no_argument, nullptr, kNoPreserve},
    {"no-profile", no_argument, nullptr, kNoProfile},
    {"summary", no_argument, nullptr, kSummary},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' has a missing value reported as ':' rather than '?'.
const char kShortOptions[] = ":d:j:o:rnqvVh0";

// One of `allowed`, compared without regard to case; the value is passed on as given.
bool IsOneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (EqualsNoCase(value, a)) return true;
    return false;
}

// The extensions an output named on the command line may have.
bool IsNamedOutputExtension(const std::string& extension) {
    return IsOneOf(extension, {".png", ".bmp", ".jpg", ".jpeg"});
}

ParsedCommand Usage(std::string problem) {
    ParsedCommand parsed;
    parsed.action = CommandAction::usageError;
    parsed.problem = std::move(problem);
    return parsed;
}

// The option as the user wrote it, for messages about it.
std::string OptionName(int code, const char* written) {
    for (const option& o : kOptions) {
        if (o.name != nullptr && o.val == code) {
            return code < 256 ? std::string("-") + static_cast<char>(code) + "/--" + o.name : std::string("--") + o.name;
        }
    }
    return ShownName(written != nullptr ? written : "?");
}

bool ParseTrimLevel(const std::string& text, int& level) {
    // At most three digits, as always: "008" is 8, "0008" is refused.
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos || text.find_last_not_of(" \t") + 1 - begin > 3) return false;
    int64_t value = 0;
    if (!ParseWholeNumber(text, 0, 32, value)) return false;
    level = static_cast<int>(value);
    return true;
}

}  // namespace

ParsedCommand ParseCommandLine(int argc, char** argv) {
    ParsedCommand parsed;
    CommandOptions& o = parsed.options;
    bool destGiven = false;
    opterr = 0;
    optind = 1;
    for (;;) {
        const int code = ::getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
        if (code == -1) break;
        const std::string value = optarg != nullptr ? optarg : "";
        switch (code) {
            case 'd': o.dest = value, destGiven = true; break;
            case kExt:
                if (!IsOneOf(value, {"bmp", "jpg"})) return Usage("--ext must be bmp or jpg, not '" + ShownName(value) + "'");
                o.ext = value;
                break;
            case kJpeg:
                if (!IsOneOf(value, {"single", "multi"})) {
                    return Usage("--jpeg must be single or multi, not '" + ShownName(value) + "'");
                }
                o.jpeg = value;
                break;
            case kFormat:
                if (!IsOneOf(value, {"bmp", "png"})) {
                    return Usage("--format must be bmp or png, not '" + ShownName(value) + "'");
                }
                o.format = value;
                break;
            case kMaxPixels: {
                int64_t limit = 0;
                if (!ParsePixelLimit(value, limit)) {
                    return Usage("--max-pixels must be a whole number of pixels from 1 to " +
                                 std::to_string(kMaxPixelLimit) + ", not '" + ShownName(value) + "'");
                }
                o.maxPixels = value;
                break;
            }
            case kAutoTrim: o.autoTrim = true; break;
            case kTrimLevel:
                if (!ParseTrimLevel(value, o.trimLevel)) {
                    return Usage("--trim-level must be an integer from 0 to 32, not '" + ShownName(value) + "'");
                }
                break;
            case kErrorSkip: o.errorSkip = true; break;
            case kProfile: o.profile = value, o.profileGiven = true; break;
            case 'r': o.recursive = true; break;
            case 'n': o.noClobber = true; break;
            case kFilesFrom: o.filesFrom = value, o.filesFromGiven = true; break;
            case '0': o.nulSeparated = true; break;
            case kReport: o.report = value, o.reportGiven = true; break;
            case 'q': o.quiet = true; break;
            case 'v': o.verbose = true; break;
            case 'j':
                if (!ParseThreadCount(value, o.jobs)) {
                    return Usage("-j/--jobs must be a whole number from 1 to " + std::to_string(kMaxWorkThreads) +
                                 ", not '" + ShownName(value) + "'");
                }
                break;
            case 'V': parsed.action = CommandAction::version; break;
            case kHelp:
            case 'h': parsed.action = CommandAction::help; break;
            case 'o': o.output = value, o.outputGiven = true; break;
            case kKeepExtension: o.keepExtension = true; break;
            case kNoPreserve: o.noPreserve = true; break;
            case kNoProfile: o.noProfile = true; break;
            case kSummary: o.summary = true; break;
            case kList: o.list = true; break;
            case ':': {
                const char* written = argv[optind - 1];
                return Usage("option '" + OptionName(optopt, written) + "' needs a value");
            }
            default: {
                // An unknown short option is in optopt; an unknown long one only in argv.
                const std::string written =
                    optopt != 0 ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
                return Usage("unknown option '" + ShownName(written) + "'");
            }
        }
    }
    if (parsed.action != CommandAction::convert) return parsed;
    for (int i = optind; i < argc; ++i) o.operands.emplace_back(argv[i]);

    if (o.list) {
        if (o.operands.empty() && !o.filesFromGiven) return Usage("no FILE given");
        if (o.reportGiven && o.report.empty()) return Usage("--report needs a file name");
        return parsed;
    }
    // "IN OUT": two names, the second an image file's, and no destination folder.
    if (!destGiven && !o.outputGiven && o.operands.size() == 2 && !o.filesFromGiven &&
        IsNamedOutputExtension(SplitPath(o.operands[1]).extension)) {
        o.output = o.operands[1];
        o.outputGiven = true;
        o.operands.pop_back();
    }
    if (o.outputGiven) {
        if (destGiven) return Usage("-o/--output names the output itself: no --dest with it");
        if (o.output.empty()) return Usage("-o/--output needs a file name, or - for standard output");
        if (o.operands.size() != 1 || o.filesFromGiven) return Usage("-o/--output converts exactly one FILE");
        if (o.output != "-") {
            const std::string extension = SplitPath(o.output).extension;
            if (!IsNamedOutputExtension(extension)) {
                return Usage("the output's name must end in .png, .bmp or .jpg, not '" + ShownName(o.output) + "'");
            }
            const bool png = EqualsNoCase(extension, ".png");
            const bool jpeg = EqualsNoCase(extension, ".jpg") || EqualsNoCase(extension, ".jpeg");
            if (!o.format.empty() && !jpeg && !EqualsNoCase(o.format, png ? "png" : "bmp")) {
                return Usage("--format " + ShownName(o.format) + " does not match the output's name '" +
                             ShownName(o.output) + "'");
            }
            if (!o.ext.empty() && !EqualsNoCase(o.ext, jpeg ? "jpg" : "bmp")) {
                return Usage("--ext " + ShownName(o.ext) + " does not match the output's name '" +
                             ShownName(o.output) + "'");
            }
            o.ext = jpeg ? "jpg" : "bmp";
            if (!jpeg) o.format = png ? "png" : "bmp";
        }
        if (o.reportGiven && o.report.empty()) return Usage("--report needs a file name");
        return parsed;
    }
    if (!destGiven || o.dest.empty()) return Usage("missing --dest DIR (the destination folder)");
    if (o.nulSeparated && !o.filesFromGiven) return Usage("-0/--null applies to the names of --files-from");
    if (o.filesFromGiven && o.filesFrom.empty()) return Usage("--files-from needs a file name, or - for standard input");
    if (o.reportGiven && o.report.empty()) return Usage("--report needs a file name");
    if (o.operands.empty() && !o.filesFromGiven) return Usage("no FILE given");
    return parsed;
}

const char* HelpText() {
    return "Usage: vexo-convert [OPTION]... -d DEST FILE...\n"
           "       vexo-convert [OPTION]... -d DEST --files-from LIST [FILE]...\n"
           "       vexo-convert [OPTION]... FILE OUT.png|OUT.bmp|OUT.jpg\n"
           "       vexo-convert [OPTION]... -o OUT|- FILE\n"
           "       vexo-convert --list [--report FILE] FILE...\n"
           "Converts Macintosh PICT pictures into DEST: pixel maps to BMP or PNG,\n"
           "QuickTime-compressed pictures to JPEG (or to BMP or PNG with --ext bmp).\n"
           "A FILE that is a folder stands for the files in it ending in .pct, .pict or .pic\n"
           "(any case), in name order.\n"
           "\n"
           "  -d, --dest DIR            destination folder (created when missing)\n"
           "      --format bmp|png      file type of bitmap outputs; overrides Option/format\n"
           "      --ext bmp|jpg         output of compressed pictures; overrides Option/ext\n"
           "      --jpeg single|multi   form of JPEG output; overrides Option/jpeg\n"
           "      --max-pixels N        refuse pictures of more than N pixels (default\n"
           "                            256000000); overrides Option/maxpixels\n"
           "      --auto-trim           trim light and dark borders of bitmap outputs\n"
           "      --trim-level N        0 to 32 (default 8)\n"
           "      --error-skip          do not report files that are not valid pictures\n"
           "      --profile FILE        read the Option section from FILE instead of the profile\n"
           "      --no-profile          read no profile: every Option value its default\n"
           "  -o, --output OUT          convert one FILE to OUT, its type from its extension\n"
           "                            (.png, .bmp, .jpg for JPEG-band pictures); - writes\n"
           "                            it to standard output (--format and --ext choose)\n"
           "      --keep-extension      name outputs after the whole input name\n"
           "                            (photo.pct -> photo.pct.png), so that photo.pct and\n"
           "                            photo.PICT both keep their outputs\n"
           "      --no-preserve         date outputs now, not as their source (the file's\n"
           "                            date, or its MacBinary or AppleSingle/AppleDouble date)\n"
           "  -r, --recursive           also the sub-folders of folder operands, into the\n"
           "                            same sub-folders of DEST\n"
           "  -n, --no-clobber          keep outputs that exist already; skip their inputs\n"
           "      --files-from LIST     also convert the files named in LIST, one a line\n"
           "                            (- reads standard input)\n"
           "  -0, --null                names in LIST end in NUL bytes, not line feeds\n"
           "      --report FILE         write one JSON line per input to FILE\n"
           "      --summary             print the summary line in place of the counts\n"
           "  -q, --quiet               print nothing but errors (no warnings, no counts)\n"
           "  -v, --verbose             print a line for every file written or kept (-n)\n"
           "  -j, --jobs N              convert up to N files at once and decode the bands of\n"
           "                            a picture on N threads (default: Option/jobs, else\n"
           "                            the machine's threads); -j 1 works one file after\n"
           "                            another; messages, counts and outputs are the same\n"
           "      --list                print the pictures each FILE holds (container, fork,\n"
           "                            resource type, ID and name, bytes, frame size, what\n"
           "                            it holds), one a line, and convert nothing; with\n"
           "                            --report, the same as JSON lines in FILE\n"
           "  -V, --version             print the version and exit\n"
           "  -h, --help                print this help and exit\n"
           "\n"
           "Exit status: 0 every input converted or kept (-n), 1 some picture could not be\n"
           "converted, 2 some inputs could not be read or the run stopped at an error\n"
           "writing DEST, 64 bad usage (nothing converted). Warnings never change it.\n";
}
