#include "convert/convert_files.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "base/buffer_pool.h"
#include "base/thread_pool.h"
#include "convert/convert_file.h"
#include "pict/pict_scanner.h"
#include "convert/output_naming.h"
#include "platform/file.h"
#include "platform/replacing_file.h"

namespace {

std::string CountText(int count, const char* what) { return std::to_string(count) + what; }

// Files prepared ahead of their turn, at least: each output's fsync takes a few
// milliseconds while the disk is busy with the others', and one large picture takes
// longer than a hundred small ones, so that a window of a few dozen files drains
// behind it and leaves the threads idle.
constexpr int kFilesAhead = 128;

// At most that many, and no more than the run's descriptors allow: a file ahead
// holds up to three at once (its input, its temporary, the output it replaces, closed
// later), and the interrupt cleanup must know of every temporary.
int MaxFilesAhead(int jobs) {
    int most = std::min(std::max(2 * jobs, kFilesAhead), kMaxCleanedTemporaries - 8);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const long spare = static_cast<long>(limit.rlim_cur) - 64;
        most = static_cast<int>(std::min<long>(most, std::max<long>(2, spare / 3)));
    }
    return most;
}

// The inputs of a run from the one whose turn it is on, read from the run's inputs
// only as far as the files prepared ahead reach. The run's thread only.
class CInputWindow {
public:
    explicit CInputWindow(CConversionInputs& inputs) : m_inputs(inputs) {}

    // Input k, read when not yet; null past the last. k is never below the one last
    // released.
    const ConversionInput* At(size_t k) {
        while (m_first + m_held.size() <= k && !m_ended) {
            ConversionInput next;
            if (m_inputs.Next(next)) {
                m_held.push_back(std::move(next));
            } else {
                m_ended = true;
            }
        }
        return k < m_first + m_held.size() ? &m_held[k - m_first] : nullptr;
    }

    // The inputs before k are done with.
    void Release(size_t k) {
        for (; m_first < k && !m_held.empty(); ++m_first) m_held.pop_front();
    }

private:
    CConversionInputs& m_inputs;
    std::deque<ConversionInput> m_held;  // inputs m_first on
    size_t m_first = 0;
    bool m_ended = false;
};

// Files prepared on the run's threads ahead of their turn (PrepareFile), in input
// order, at most `window` of them started and not yet taken. The run takes them one
// by one in order and finishes each itself, so that everything the host sees
// happens as in a run without threads.
class CFilesAhead {
public:
    // Prepares inputs from `first` on, on `pool`, their blocks from `buffers`.
    CFilesAhead(const ConversionOptions& options, CThreadPool& pool, CInputWindow& inputs,
                const std::string& destPrefix, size_t window, size_t first, CBufferPool* buffers)
        : m_options(options), m_pool(pool), m_inputs(inputs), m_destPrefix(destPrefix), m_window(window),
          m_buffers(buffers), m_firstSlot(first), m_posted(first) {}

    // Files not yet started are not prepared; those under way stop at their next band
    // and are waited for, and their temporaries go with them.
    ~CFilesAhead() {
        m_stopping.store(true);
        std::unique_lock<std::mutex> wait(m_lock);
        HelpUntil(wait, [&] { return m_outstanding == 0; });
    }

    CFilesAhead(const CFilesAhead&) = delete;
    CFilesAhead& operator=(const CFilesAhead&) = delete;

    // Input k prepared, or null when it could not be prepared ahead (then it is
    // converted in its turn as without threads). k goes up one by one, and input k
    // exists; `settings` are those read at k's turn, and the files handed out now are
    // prepared under them.
    std::unique_ptr<PreparedFile> Take(size_t k, const OutputSettings& settings) {
        m_settings = settings;
        {
            // Entries the run passed over in their turn (no path, refused) before any
            // file's turn posted them: nothing to prepare, and already gone from the
            // window.
            std::lock_guard<std::mutex> guard(m_lock);
            for (; m_posted < k; ++m_posted) m_slots.push_back(Slot{nullptr, true});
        }
        PostUpTo(k + m_window, settings);
        std::unique_lock<std::mutex> wait(m_lock);
        HelpUntil(wait, [&] { return m_slots[k - m_firstSlot].done; });
        std::unique_ptr<PreparedFile> file = std::move(m_slots[k - m_firstSlot].file);
        for (; m_firstSlot <= k; ++m_firstSlot) m_slots.pop_front();
        return file;
    }

    // Whether the files handed out so far were prepared under `settings`.
    bool PreparedUnder(const OutputSettings& settings) const { return !m_settings || *m_settings == settings; }

private:
    struct Slot {
        std::unique_ptr<PreparedFile> file;
        bool done = false;
    };

    // Waits (holding `wait` on m_lock) until done() holds; rather than sleep, prepares
    // a file (or decodes a band) still waiting for a thread.
    template <class Done>
    void HelpUntil(std::unique_lock<std::mutex>& wait, Done done) {
        while (!done()) {
            wait.unlock();
            const bool ran = m_pool.RunQueuedPart();
            wait.lock();
            if (!ran) m_changed.wait(wait, done);
        }
    }

    // Up to input end - 1, or the last input when there are fewer.
    void PostUpTo(size_t end, const OutputSettings& settings) {
        for (; m_posted < end; ++m_posted) {
            const ConversionInput* input = m_inputs.At(m_posted);
            if (input == nullptr) break;
            const size_t k = m_posted;
            std::lock_guard<std::mutex> guard(m_lock);
            m_slots.emplace_back();
            // Entries without a file to read have nothing to prepare.
            if (input->path.empty() || !input->refusal.empty()) {
                m_slots.back().done = true;
                continue;
            }
            ++m_outstanding;
            m_pool.Post([this, k, file = *input, settings] { Prepare(k, file, settings); });
        }
    }

    void Prepare(size_t k, const ConversionInput& input, const OutputSettings& settings) {
        std::unique_ptr<PreparedFile> file;
        if (!m_stopping.load()) {
            try {
                const auto started = std::chrono::steady_clock::now();
                const PathParts parts = SplitPath(input.path);
                file = std::make_unique<PreparedFile>(m_buffers);
                // The stop is set only as the files ahead are let go, when none of
                // them will be taken in hand any more: their decodes may stop between
                // bands then.
                DecodeContext context;
                context.threads = &m_pool;
                context.cancel = &m_stopping;
                PrepareFile(*file, m_options, context, settings,
                            FileToConvert{input.path, m_destPrefix, input.relativeFolder, parts.baseName,
                                          parts.extension});
                file->milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count();
            } catch (...) {
                file.reset();  // no memory even for the record: converted in its turn instead
            }
        }
        std::lock_guard<std::mutex> guard(m_lock);
        Slot& slot = m_slots[k - m_firstSlot];
        slot.file = std::move(file);
        slot.done = true;
        --m_outstanding;
        m_changed.notify_all();
    }

    const ConversionOptions& m_options;
    CThreadPool& m_pool;
    CInputWindow& m_inputs;  // the run's thread only
    const std::string& m_destPrefix;
    const size_t m_window;
    CBufferPool* const m_buffers;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots;  // inputs m_firstSlot to m_posted - 1
    size_t m_firstSlot;
    size_t m_outstanding = 0;
    size_t m_posted;  // the run's thread only
    std::optional<OutputSettings> m_settings;  // those of every file handed out; the run's thread only
    std::atomic<bool> m_stopping{false};
};

// One run's walk over its inputs: each taken in hand in order, prepared ahead on the
// run's threads when it may be, finished and counted here.
class CFileWalk {
public:
    CFileWalk(CConversionHost& host, CConversionInputs& listed, const DecodeContext& context)
        : m_run(host), m_inputs(listed), m_cancel(context.cancel) {
        m_run.context = context;
        // The file in hand is always finished: a stop ends the run after it.
        m_run.context.cancel = nullptr;
    }

    ConversionSummary Run() {
        // Without a destination there is no run (the dialog does not start one); an
        // empty prefix would otherwise become "/".
        if (m_run.options.dest.empty()) return m_summary;

        m_run.status = ConversionStatus{};
        m_run.host.UpdateStatusFields(m_run.status);
        m_destPrefix = MakeDestinationPrefix(m_run.options.dest);
        // What a killed earlier run left behind; our own run's temporaries are all younger.
        RemoveStaleTemporaries(m_run.options.dest);
        StartFilesAhead();

        m_run.host.DoWaitCursor(1);
        for (size_t index = 0;; ++index) {
            m_inputs.Release(index);
            const ConversionInput* next = m_inputs.At(index);
            if (next == nullptr) break;
            const ConversionInput input = *next;
            // A selected item without a file-system path: nothing to convert, nothing counted.
            if (input.path.empty()) continue;
            // Its slot ahead, which holds nothing, goes with the next file's turn.
            if (!input.refusal.empty()) {
                if (ReportRefusedEntry(input)) continue;
                break;
            }
            if (!CountOutcomes(TakeInHand(index, input))) break;
            // A stop asked for is taken between files, once the file in hand is done.
            if (Stopping() && m_inputs.At(index + 1) != nullptr) {
                m_summary.stopRequested = true;
                break;
            }
        }
        // Files prepared beyond a stop are dropped with their temporaries.
        m_ahead.reset();
        m_run.buffers = nullptr;
        m_buffers.Release();
        m_run.folderSyncs.SyncAll();
        m_run.host.DoWaitCursor(-1);

        m_run.status.input.clear();
        m_run.status.output.clear();
        m_run.host.UpdateStatusFields(m_run.status);

        m_summary.filesInput = m_inputNumber;
        m_summary.filesOutput = m_outputCount;
        return m_summary;
    }

private:
    bool Stopping() const { return m_cancel != nullptr && m_cancel->load(); }

    // Several files at once: each is read, decoded and written to its temporary on
    // the run's threads, and finished here in input order. One job is the way to have
    // one file after another, each in place and reported before the next is opened
    // (slow media, a run watched file by file), so nothing is prepared ahead then.
    void StartFilesAhead() {
        m_jobs = std::min(m_run.options.jobs, PoolLimit(m_run.context.threads));
        if (m_jobs > 1 && m_inputs.At(1) != nullptr) {
            // Files in flight on several threads take their buffers from those the
            // files before them let go of (m_buffers); the allocator alone would hand
            // each thread fresh pages. One file after another is served well by the
            // allocator's own reuse.
            m_run.buffers = &m_buffers;
            m_ahead = MakeFilesAhead(0);
        }
    }
    std::unique_ptr<CFilesAhead> MakeFilesAhead(size_t first) {
        return std::make_unique<CFilesAhead>(m_run.options, *m_run.context.threads, m_inputs, m_destPrefix,
                                             static_cast<size_t>(MaxFilesAhead(m_jobs)), first, &m_buffers);
    }

    // An entry that is no file to convert, reported at its turn; false when the walk
    // stops there.
    bool ReportRefusedEntry(const ConversionInput& input) {
        FileOutcome outcome;
        outcome.input = input.path;
        outcome.result = FileResult::unreadable;
        outcome.code = FileExceptionResult(CFileException::CauseFromErrno(input.osError));
        outcome.message = input.refusal;
        m_run.host.ShowMessageAbout(input.path, input.refusal);
        m_run.host.FileDone(outcome);
        if (m_run.options.goOnAfterInputError) {
            ++m_summary.filesUnreadable;
            return true;
        }
        m_summary.stopResult = outcome.code;
        return false;
    }

    // Input `index` at its turn: prepared ahead, or converted now; its outcomes (a Mac
    // file's pictures each).
    std::vector<FileOutcome> TakeInHand(size_t index, const ConversionInput& input) {
        ++m_inputNumber;
        m_run.status.input = input.path;
        m_run.status.output.clear();
        m_run.status.inputCount = CountText(m_inputNumber, " Files Input");
        m_run.host.UpdateStatusFields(m_run.status);

        const PathParts parts = SplitPath(input.path);
        const auto started = std::chrono::steady_clock::now();
        FileOutcome outcome;
        // The profile as it stands at the file's turn decides, as in a run of one file
        // after another. Files handed out ahead are prepared under the settings of the
        // latest turn; when the profile has changed since, they go, with their
        // temporaries (which must not crowd this file out), and from this file on they
        // are prepared under the new settings.
        const OutputSettings settings = m_run.host.ReadSettings();
        if (m_ahead && !m_ahead->PreparedUnder(settings)) m_ahead = MakeFilesAhead(index);
        std::unique_ptr<PreparedFile> prepared = m_ahead ? m_ahead->Take(index, settings) : nullptr;
        if (prepared) {
            // In hand now: whatever of it is still to do (a Mac file's pictures) is done
            // whole, whatever becomes of the files ahead.
            prepared->read.context.cancel = nullptr;
            AwaitPreparedSync(*prepared);
        }
        // A file that ran short of disk space (as written or as synced), descriptors
        // or memory may have done so only because of the files prepared alongside it,
        // which a run of one file after another would not have had in hand; so may a
        // file not prepared at all (no memory even for its record), converted now. The
        // files after it give their temporaries and buffers back, and the run goes on
        // one file after another from this one, so that the file that finds the room
        // gone is the one a run without threads would name.
        if (m_ahead && (!prepared || prepared->shortOfRoom)) {
            prepared.reset();
            m_ahead.reset();
            m_run.buffers = nullptr;
            m_buffers.Release();
        }
        try {
            outcome = prepared ? FinishFile(m_run, *prepared)
                               : ConvertFile(m_run, settings, FileToConvert{input.path, m_destPrefix,
                                                                            input.relativeFolder, parts.baseName,
                                                                            parts.extension});
        } catch (const std::bad_alloc&) {
            // A picture too large for this machine's memory: the walk cannot go on,
            // but it still ends as every run does, with its counts.
            outcome = FileOutcome{};
            outcome.input = input.path;
            outcome.result = FileResult::outOfMemory;
            outcome.code = kConvertOutOfMemory;
            outcome.message = "out of memory";
            m_run.host.ShowMessage(outcome.message);
        }
        outcome.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count() +
                               (prepared ? prepared->milliseconds : 0);
        prepared.reset();
        // A Mac file of several pictures counts and reports each of them.
        std::vector<FileOutcome> outcomes;
        if (outcome.pictures.empty()) {
            outcomes.push_back(std::move(outcome));
        } else {
            outcomes = std::move(outcome.pictures);
        }
        return outcomes;
    }

    // Reports and counts a file's outcomes; false when the walk stops after them.
    bool CountOutcomes(const std::vector<FileOutcome>& outcomes) {
        for (const FileOutcome& part : outcomes) {
            if (part.result == FileResult::converted) {
                ++m_outputCount;
                m_run.status.outputCount = CountText(m_outputCount, " Files Output");
                m_run.host.UpdateStatusFields(m_run.status);
            }
            m_run.host.FileDone(part);
            Count(part);
        }
        return m_summary.stopResult == kConvertOk;
    }

    void Count(const FileOutcome& part) {
        ConversionSummary& summary = m_summary;
        switch (part.result) {
            case FileResult::converted:
            case FileResult::trimmedAway:
                ++(part.warnings.empty() ? summary.converted : summary.convertedWithWarnings);
                break;
            case FileResult::invalid:
                ++summary.filesInvalid;
                if (IsNotPictureResult(part.code)) {
                    ++summary.notPictures;
                } else {
                    ++(part.notDecoded ? summary.notDecoded : summary.damaged);
                }
                break;
            case FileResult::noPictureData:
                ++summary.filesInvalid;
                ++summary.damaged;
                break;
            case FileResult::duplicate:
                ++summary.filesInvalid;
                ++summary.namesTaken;
                break;
            case FileResult::tooLarge:
                ++summary.filesInvalid;
                ++summary.tooLarge;
                break;
            case FileResult::skipped: ++summary.filesSkipped; break;
            case FileResult::unreadable:
                if (m_run.options.goOnAfterInputError) {
                    ++summary.filesUnreadable;
                    break;
                }
                summary.stopResult = part.code;
                break;
            case FileResult::writeFailed:
            case FileResult::outOfMemory:
                ++summary.notWritten;
                summary.stopResult = part.code;
                break;
        }
    }

    ConversionRun m_run;
    CInputWindow m_inputs;
    const std::atomic<bool>* const m_cancel;
    ConversionSummary m_summary;
    std::string m_destPrefix;
    int m_jobs = 1;
    int m_inputNumber = 0;
    int m_outputCount = 0;
    // The blocks the files in flight on several threads take from those the files
    // before them let go of; declared before the files that hold them.
    CBufferPool m_buffers;
    std::unique_ptr<CFilesAhead> m_ahead;
};

}  // namespace

ConversionSummary ConvertFiles(CConversionHost& host, const std::vector<std::string>& paths,
                               const DecodeContext& context) {
    std::vector<ConversionInput> inputs;
    inputs.reserve(paths.size());
    for (const std::string& path : paths) inputs.push_back(ConversionInput{path, std::string()});
    return ConvertFiles(host, inputs, context);
}

ConversionSummary ConvertFiles(CConversionHost& host, const std::vector<ConversionInput>& inputs,
                               const DecodeContext& context) {
    CInputList list(inputs);
    return ConvertFiles(host, list, context);
}

ConversionSummary ConvertFiles(CConversionHost& host, CConversionInputs& listed, const DecodeContext& context) {
    return CFileWalk(host, listed, context).Run();
}
