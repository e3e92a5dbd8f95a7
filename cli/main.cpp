// vexo-convert: the batch conversion without its dialog, for scripts and machines
// without a display. It runs the same walk as the dialog.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "platform/file.h"
#include "platform/file_list.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/replacing_file.h"

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitInvalidPicture = 1;
constexpr int kExitStopped = 2;
constexpr int kExitUsage = 64;

// A progress line is worth drawing only for more than a few files.
constexpr int kProgressMinimumFiles = 4;

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "vexo-convert: %s\nTry 'vexo-convert --help' for more information.\n", problem.c_str());
    return kExitUsage;
}

std::string Quoted(const std::string& name) { return "'" + ShownName(name) + "'"; }

// --list: nothing is converted, no destination is made.
int ListCommand(const CommandOptions& o) {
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
    int status = ListPictures(files.inputs, stdout, json);
    if (listUnread) status = kExitStopped;
    for (const FileArgumentError& error : files.errors) {
        std::fprintf(stderr, "%s: %s\n", ShownName(error.path).c_str(),
                     FileExceptionMessage(CFileException::CauseFromErrno(error.osError)));
        status = kExitStopped;
    }
    if (json != nullptr && std::fclose(json) != 0) status = kExitStopped;
    return status;
}

int Run(int argc, char** argv) {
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
    if (o.profileGiven) {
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

    // The destination is made before anything else, so that a name that cannot be a
    // folder is a usage error and not a file error at the first picture.
    try {
        CreateFolders(o.dest);
    } catch (const CFileException& e) {
        return UsageError("cannot create the destination folder " + Quoted(e.m_strFileName) + ": " +
                          std::strerror(e.m_lOsError));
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
    options.dest = o.dest;
    options.trimLevel = o.trimLevel;
    options.autoTrim = o.autoTrim;
    options.errorSkip = o.errorSkip;
    options.goOnAfterInputError = true;
    options.noClobber = o.noClobber;
    // Files at once and threads per picture: -j, else the profile, else the machine.
    int jobs = o.jobs;
    const std::string profileJobs = jobs == 0 ? settings.GetProfileString("Option", "jobs", "") : std::string();
    if (jobs == 0 && !ParseThreadCount(profileJobs, jobs)) {
        jobs = CThreadPool::HardwareThreads();
    }
    WorkThreads().SetLimit(jobs);
    WorkThreads().StartNow();
    options.jobs = jobs;

    CliOutput output;
    output.quiet = o.quiet;
    output.verbose = o.verbose;
    CCliHost host(options, settings, CliOverrides{o.ext, o.jpeg, o.format, o.maxPixels}, output,
                  o.reportGiven ? &report : nullptr);
    int unused = 0;
    if (!profileJobs.empty() && !ParseThreadCount(profileJobs, unused)) {
        host.WarnIgnoredSetting("jobs", profileJobs, "a whole number from 1 to " + std::to_string(kMaxWorkThreads),
                                std::to_string(jobs) + " (the processors it may use)");
    }

    ExpandedFiles files = ExpandFileArguments(o.operands, o.recursive);
    // A folder that cannot be read is one more input that cannot be: reported, and
    // the run goes on with the rest.
    for (const FileArgumentError& error : files.errors) {
        const int cause = CFileException::CauseFromErrno(error.osError);
        host.ShowMessageAbout(error.path, FileExceptionMessage(cause));
        FileOutcome outcome;
        outcome.input = error.path;
        outcome.result = FileResult::unreadable;
        outcome.code = FileExceptionResult(cause);
        outcome.message = FileExceptionMessage(cause);
        host.FileDone(outcome);
    }

    // With a list the number of files is known only at its end.
    const int total = o.filesFromGiven ? -1 : static_cast<int>(files.inputs.size());
    host.SetProgress(total, !o.quiet && ::isatty(STDERR_FILENO) == 1 && (total < 0 || total >= kProgressMinimumFiles));
    std::unique_ptr<CFileListReader> list;
    if (listFd >= 0) {
        list = std::make_unique<CFileListReader>(CFileListReader::FromDescriptor(listFd), o.nulSeparated ? '\0' : '\n');
    }
    CListedFiles inputs(std::move(files.inputs), list.get(), o.filesFrom, o.recursive);
    const ConversionSummary summary = ConvertFiles(host, inputs);
    host.ClearProgress();
    if (listFd > STDIN_FILENO) ::close(listFd);

    if (!o.quiet) {
        std::printf("%d Files Input\n%d Files Output\nConversion End\n", summary.filesInput, summary.filesOutput);
    }
    if (summary.stopResult != 0 || summary.filesUnreadable > 0 || !files.errors.empty()) return kExitStopped;
    if (!host.ReportWritten()) return kExitStopped;
    if (summary.filesInvalid > 0) return kExitInvalidPicture;
    return kExitConverted;
}

}  // namespace

int main(int argc, char** argv) {
    // Each file's input and BMP buffers are freed when it is done and the next file
    // asks for blocks of similar sizes. Kept by the allocator (rather than handed
    // back to the system and faulted in afresh), they cost no page faults the second
    // time: a run of 195 pictures takes a third of the page faults. Blocks of 16 MB
    // and more (a large picture's BMP) go back to the system at once, and at most
    // 32 MB is kept free by the allocator; a run of several jobs keeps released
    // buffers of its own as well (CBufferReuse), for the files after them.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // Ctrl-C, kill or a closed terminal remove the output being written.
    InstallInterruptCleanup();
    const int status = Run(argc, argv);
    std::fflush(stdout);
    return status;
}
