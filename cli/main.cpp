// vexo-convert: the batch conversion without its dialog, for scripts and machines
// without a display. It runs the same walk as the dialog.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "cli/cli_host.h"
#include "cli/command_options.h"
#include "cli/picture_list.h"
#include "convert/file_arguments.h"
#include "cli/run_report.h"
#include "cli/terminal_text.h"
#include "convert/convert_file.h"
#include "convert/convert_files.h"
#include "convert/conversion_settings.h"
#include "convert/pixel_limit.h"
#include "convert/output_naming.h"
#include "platform/file.h"
#include "platform/file_list.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/replacing_file.h"

namespace {

// The exit statuses (base/result_codes.h); main turns them into their numbers.
using enum ExitStatus;

// A progress line is worth drawing only for more than a few files.
constexpr int kProgressMinimumFiles = 4;

ExitStatus UsageError(const std::string& problem) {
    std::fprintf(stderr, "vexo-convert: %s\nTry 'vexo-convert --help' for more information.\n", problem.c_str());
    return kExitUsage;
}

std::string Quoted(const std::string& name) { return "'" + ShownName(name) + "'"; }

// The options that stand instead of the profile's values; each was checked as the
// command line was read.
SettingOverrides CommandLineOverrides(const CommandOptions& o) {
    SettingOverrides overrides;
    BandsOutput bands{};
    if (ParseBandsOutput(o.ext, bands)) overrides.bandsOutput = bands;
    JpegForm form{};
    if (ParseJpegForm(o.jpeg, form)) overrides.jpegForm = form;
    BitmapFormat format{};
    if (ParseBitmapFormat(o.format, format)) overrides.bitmapFormat = format;
    int64_t limit = 0;
    if (!o.maxPixels.empty() && ParsePixelLimit(o.maxPixels, limit)) overrides.maxPixels = limit;
    return overrides;
}

// A folder of our own for an output bound for standard output, removed with what is
// in it when the run ends.
class CScratchFolder {
public:
    CScratchFolder() = default;
    ~CScratchFolder() {
        if (m_path.empty()) return;
        if (DIR* dir = ::opendir(m_path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") ::unlink((m_path + "/" + name).c_str());
            }
            ::closedir(dir);
        }
        ::rmdir(m_path.c_str());
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    bool Create(int& osError) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vexo-convert.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            osError = errno;
            return false;
        }
        m_path = pattern;
        return true;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool CopyToStandardOutput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), stdout) != static_cast<size_t>(got)) {
            ok = false;
            break;
        }
    }
    const int err = errno;
    ::close(fd);
    if (ok && std::fflush(stdout) != 0) ok = false;
    if (!ok) errno = err != 0 ? err : EIO;
    return ok;
}

// --list: nothing is converted, no destination is made.
ExitStatus ListCommand(const CommandOptions& o) {
    std::vector<std::string> names = o.operands;
    bool listUnread = false;
    if (o.filesFromGiven) {
        const int listFd = o.filesFrom == "-" ? STDIN_FILENO : ::open(o.filesFrom.c_str(), O_RDONLY | O_CLOEXEC);
        if (listFd < 0) return UsageError("--files-from " + Quoted(o.filesFrom) + ": " + std::strerror(errno));
        // The same reader as a conversion's, so that a name too long to be a path is
        // passed over here too; a listing holds its names, as it prints them all.
        CFileListReader list(CFileListReader::FromDescriptor(listFd), o.nulSeparated ? '\0' : '\n');
        std::string name;
        for (bool more = true; more;) {
            switch (list.Next(name)) {
                case CFileListReader::Step::name: names.push_back(name); break;
                case CFileListReader::Step::tooLong:
                    std::fprintf(stderr, "--files-from %s: name %llu of the list is %llu bytes long, more than a path may be: passed over\n",
                                 Quoted(o.filesFrom).c_str(), static_cast<unsigned long long>(list.Count()),
                                 static_cast<unsigned long long>(list.TooLongBytes()));
                    listUnread = true;
                    break;
                case CFileListReader::Step::failed:
                    std::fprintf(stderr, "--files-from %s: %s\n", Quoted(o.filesFrom).c_str(),
                                 std::strerror(list.ReadError()));
                    listUnread = true;
                    more = false;
                    break;
                case CFileListReader::Step::end: more = false; break;
            }
        }
        if (listFd != STDIN_FILENO) ::close(listFd);
    }
    std::FILE* json = nullptr;
    if (o.reportGiven) {
        json = std::fopen(o.report.c_str(), "we");
        if (json == nullptr) return UsageError("--report " + Quoted(o.report) + ": " + std::strerror(errno));
    }
    const ExpandedFiles files = ExpandFileArguments(names, o.recursive);
    ExitStatus status = ListPictures(files.inputs, stdout, json);
    if (listUnread) status = kExitStopped;
    for (const FileArgumentError& error : files.errors) {
        std::fprintf(stderr, "%s: %s\n", ShownName(error.path).c_str(),
                     FileExceptionMessage(CFileException::CauseFromErrno(error.osError)).c_str());
        status = kExitStopped;
    }
    if (json != nullptr && std::fclose(json) != 0) status = kExitStopped;
    return status;
}

ExitStatus Run(int argc, char** argv) {
    const ParsedCommand command = ParseCommandLine(argc, argv);
    switch (command.action) {
        case CommandAction::usageError: return UsageError(command.problem);
        case CommandAction::help: std::fputs(HelpText(), stdout); return kExitConverted;
        case CommandAction::version: std::printf("vexo-convert %s\n", VEXO_VERSION); return kExitConverted;
        case CommandAction::convert: break;
    }
    const CommandOptions& o = command.options;
    if (o.list) return ListCommand(o);

    CProfile settings;
    if (o.noProfile) {
        if (o.profileGiven) return UsageError("--no-profile and --profile cannot both be given");
        // A profile of no file: every value its default.
        settings = CProfile(std::string());
    } else if (o.profileGiven) {
        // A profile named on purpose that is not there is a mistake worth reporting;
        // the default profile may simply not exist yet. A FIFO or device is never
        // opened: reading it could wait for ever.
        const std::string& path = o.profile;
        int osError = 0;
        switch (KindOfPath(path, &osError)) {
            case PathKind::regular: break;
            case PathKind::missing: return UsageError("--profile: no such file " + Quoted(path));
            case PathKind::folder: return UsageError("--profile: " + Quoted(path) + " is a folder, not a file");
            case PathKind::special:
                return UsageError("--profile: " + Quoted(path) + " is " + DescribeSpecialFile(path));
            case PathKind::unknown:
                return UsageError("--profile: cannot read " + Quoted(path) + ": " + std::strerror(osError));
        }
        settings = CProfile(path);
    }

    // One picture to a named file, or to standard output by way of a private folder.
    std::string dest = o.dest;
    CScratchFolder scratch;
    const bool toStandardOutput = o.outputGiven && o.output == "-";
    if (toStandardOutput) {
        if (::isatty(STDOUT_FILENO) == 1) return UsageError("-o -: standard output is a terminal, not a file");
        int osError = 0;
        if (!scratch.Create(osError))
            return UsageError(std::string("cannot make a temporary folder: ") + std::strerror(osError));
        dest = scratch.Path();
    } else if (o.outputGiven) {
        const PathParts parts = SplitPath(o.output);
        dest = parts.directory.empty() ? std::string(".") : parts.directory;
    } else {
        // The destination is made before anything else, so that a name that cannot be a
        // folder is a usage error and not a file error at the first picture.
        try {
            CreateFolders(o.dest);
        } catch (const CFileException& e) {
            return UsageError("cannot create the destination folder " + Quoted(e.m_strFileName) + ": " +
                              std::strerror(e.m_lOsError));
        }
    }

    // The list is read as the run goes on; only one that cannot be opened is a usage
    // error (nothing converted).
    int listFd = -1;
    if (o.filesFromGiven) {
        listFd = o.filesFrom == "-" ? STDIN_FILENO : ::open(o.filesFrom.c_str(), O_RDONLY | O_CLOEXEC);
        if (listFd < 0) {
            return UsageError("--files-from " + Quoted(o.filesFrom) + ": " + std::strerror(errno));
        }
    }

    CRunReport report;
    if (o.reportGiven) {
        int osError = 0;
        if (!report.Open(o.report, osError)) {
            return UsageError("--report " + Quoted(o.report) + ": " + std::strerror(osError));
        }
    }

    ConversionOptions options;
    options.dest = dest;
    if (o.outputGiven && !toStandardOutput) options.outputPath = o.output;
    options.keepExtension = o.keepExtension;
    options.preserveTimes = !o.noPreserve;
    options.duplicateHint = "; --keep-extension names each output after its whole input name and keeps both";
    options.pixelLimitName = "--max-pixels";
    options.trimLevel = o.trimLevel;
    options.autoTrim = o.autoTrim;
    options.errorSkip = o.errorSkip;
    options.goOnAfterInputError = true;
    options.noClobber = o.noClobber;
    // Files at once and threads per picture: -j, else the profile, else the machine.
    int jobs = o.jobs;
    std::vector<IgnoredSetting> ignoredJobs;
    if (jobs == 0) {
        jobs = ReadJobsSetting(settings.SectionReader("Option"), &ignoredJobs);
    }
    if (jobs == 0) jobs = CThreadPool::HardwareThreads();
    // The run's threads: files at once, and the bands of each picture.
    CThreadPool threads(jobs);
    threads.StartNow();
    options.jobs = jobs;

    CliOutput output;
    output.quiet = o.quiet;
    output.verbose = o.verbose;
    CCliHost host(options, settings, CommandLineOverrides(o), output, o.reportGiven ? &report : nullptr);
    for (const IgnoredSetting& i : ignoredJobs) host.WarnIgnoredSetting(i.key, i.value, i.expected, i.used);

    ExpandedFiles files = ExpandFileArguments(o.operands, o.recursive);
    // A folder that cannot be read is one more input that cannot be: reported, and
    // the run goes on with the rest.
    for (const FileArgumentError& error : files.errors) {
        const FileCause cause = CFileException::CauseFromErrno(error.osError);
        host.ShowMessageAbout(error.path, FileExceptionMessage(cause));
        FileOutcome outcome;
        outcome.input = error.path;
        outcome.result = FileResult::unreadable;
        outcome.code = FileExceptionResult(cause);
        outcome.message = FileExceptionMessage(cause);
        host.FileDone(outcome);
    }

    // A folder of no pictures whose sub-folders have some was most likely meant with -r.
    for (const FolderWithoutPictures& folder : files.foldersWithoutPictures) {
        host.ShowMessageAbout(folder.path, "no pictures here; " + std::to_string(folder.picturesBelow) +
                                               " in subfolders: use -r");
    }

    // With a list the number of files is known only at its end.
    const int total = o.filesFromGiven ? -1 : static_cast<int>(files.inputs.size());
    host.SetProgress(total, !o.quiet && ::isatty(STDERR_FILENO) == 1 && (total < 0 || total >= kProgressMinimumFiles));
    std::unique_ptr<CFileListReader> list;
    if (listFd >= 0) {
        list = std::make_unique<CFileListReader>(CFileListReader::FromDescriptor(listFd), o.nulSeparated ? '\0' : '\n');
    }
    CListedFiles inputs(std::move(files.inputs), list.get(), o.filesFrom, o.recursive);
    const auto started = std::chrono::steady_clock::now();
    DecodeContext context;
    context.threads = &threads;
    const ConversionSummary summary = ConvertFiles(host, inputs, context);
    RunCounts counts;
    counts.converted = summary.converted;
    counts.convertedWithWarnings = summary.convertedWithWarnings;
    counts.kept = summary.filesSkipped;
    counts.notPictures = summary.notPictures;
    counts.damaged = summary.damaged;
    counts.unreadable = summary.filesUnreadable + static_cast<int>(files.errors.size());
    counts.tooLarge = summary.tooLarge;
    counts.notDecoded = summary.notDecoded;
    counts.namesTaken = summary.namesTaken;
    counts.notWritten = summary.notWritten;
    counts.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (o.reportGiven && host.ReportWritten() && !report.WriteSummary(counts)) {
        std::fprintf(stderr, "vexo-convert: the report could not be written: %s\n", std::strerror(errno));
        return kExitStopped;
    }
    host.ClearProgress();
    if (listFd > STDIN_FILENO) ::close(listFd);

    if (toStandardOutput) {
        // The picture is all that goes to standard output.
        const std::vector<std::string>& written = host.Outputs();
        if (!written.empty() && !CopyToStandardOutput(written.front())) {
            std::fprintf(stderr, "vexo-convert: standard output: %s\n", std::strerror(errno));
            return kExitStopped;
        }
        if (written.size() > 1) {
            std::fprintf(stderr, "%s: %zu more pictures in it not written: convert it with --dest DIR\n",
                         ShownName(o.operands.front()).c_str(), written.size() - 1);
        }
    }
    if (!o.quiet && !o.outputGiven) {
        if (!o.summary) std::printf("%d Files Input\n%d Files Output\n", summary.filesInput, summary.filesOutput);
        std::printf("Conversion End\n%s\n", SummaryText(counts).c_str());
    }
    if (summary.stopResult != ConvertResult::kConvertOk || summary.filesUnreadable > 0 || !files.errors.empty()) return kExitStopped;
    if (!host.ReportWritten()) return kExitStopped;
    if (summary.filesInvalid > 0 || !files.foldersWithoutPictures.empty()) return kExitInvalidPicture;
    return kExitConverted;
}

}  // namespace

int main(int argc, char** argv) {
    // Each file's input and image buffers are freed when it is done and the next file
    // asks for blocks of similar sizes. Kept by the allocator (rather than handed
    // back to the system and faulted in afresh), they cost no page faults the second
    // time: a run of 195 pictures takes a third of the page faults. Blocks of 16 MB
    // and more (a large picture's BMP) go back to the system at once, and at most
    // 32 MB is kept free by the allocator; a run of several jobs keeps released
    // buffers of its own as well (a pool the run owns), for the files after them.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // Ctrl-C, kill or a closed terminal remove the output being written.
    InstallInterruptCleanup();
    const int status = UserNumber(Run(argc, argv));
    std::fflush(stdout);
    return status;
}
