// A stop given to a run in its decode context: the walk ends after the file in hand,
// which is finished as in a run that was never stopped, and nothing of the files
// after it is left in the destination, with one job or several (whose files prepared
// ahead stop between their bands and go with their temporaries).
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_pool.h"
#include "convert/convert_files.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::ReadFileBytes;

// Pictures of several JPEG bands each, written as bitmaps: the kind whose decode a
// stop can cut between bands.
std::vector<uint8_t> BandedPicture(uint32_t seed) {
    testsupport::CompressedPictSpec spec;
    spec.width = 64;
    spec.height = 96;
    spec.bands = testsupport::EncodeBands(oracle::MakeImage(64, 96, oracle::Pattern::kPhoto, seed), {32, 32, 32},
                                          oracle::EncodeOptions{});
    return testsupport::BuildCompressedPict(spec).bytes;
}

class RunStop : public testing::Test {
protected:
    void SetUp() override {
        testsupport::RunCommand("mkdir -p '" + m_tmp.File("in") + "'");
        for (int i = 0; i < 12; ++i) {
            const std::string path = m_tmp.File("in/p" + std::to_string(10 + i) + ".pct");
            testsupport::WriteFileBytes(path, BandedPicture(static_cast<uint32_t>(i)));
            m_inputs.push_back(path);
        }
    }

    struct Outcome {
        ConversionSummary summary;
        std::set<std::string> names;
        std::vector<std::string> messages;
    };

    // The run of every input into `dest` on `jobs` threads; the stop is set as the
    // status fields first show input `stopAt` (1-based), or before the run for 0,
    // never for -1.
    Outcome Run(const std::string& dest, int jobs, int stopAt) {
        testsupport::RunCommand("rm -rf '" + dest + "' && mkdir -p '" + dest + "'");
        converttest::RecordingHost host;
        host.options.dest = dest;
        host.options.jobs = jobs;
        host.profile["Option/ext"] = "bmp";
        std::atomic<bool> stop{stopAt == 0};
        const std::string when = std::to_string(stopAt) + " Files Input";
        host.onUpdate = [&](const ConversionStatus& status) {
            if (stopAt > 0 && status.inputCount == when) stop.store(true);
        };
        CThreadPool threads(jobs);
        DecodeContext context;
        context.threads = &threads;
        context.cancel = &stop;
        Outcome out;
        out.summary = ConvertFiles(host, m_inputs, context);
        out.names = ListFolder(dest);
        out.messages = host.messages;
        return out;
    }

    testsupport::TempDir m_tmp;
    std::vector<std::string> m_inputs;
};

TEST_F(RunStop, TheFileInHandIsFinishedAndNothingAfterItIsLeft) {
    const std::string all = m_tmp.File("all");
    const Outcome whole = Run(all, 1, -1);
    ASSERT_EQ(whole.summary.filesOutput, 12);
    ASSERT_FALSE(whole.summary.stopRequested);

    struct Case {
        int stopAt;
        int converted;  // the files of a run stopped there: the one in hand is the last
    } const cases[] = {{0, 1}, {1, 1}, {3, 3}, {11, 11}};
    for (int jobs : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("stop at " + std::to_string(c.stopAt) + ", " + std::to_string(jobs) + " jobs");
            const std::string dest = m_tmp.File("out" + std::to_string(jobs) + "_" + std::to_string(c.stopAt));
            const Outcome stopped = Run(dest, jobs, c.stopAt);
            EXPECT_TRUE(stopped.summary.stopRequested);
            EXPECT_EQ(stopped.summary.filesInput, c.converted);
            EXPECT_EQ(stopped.summary.filesOutput, c.converted);
            EXPECT_TRUE(stopped.messages.empty());
            // The first files' outputs and nothing else: no temporary, no later file.
            std::set<std::string> expected;
            for (int i = 0; i < c.converted; ++i) expected.insert("p" + std::to_string(10 + i) + ".bmp");
            EXPECT_EQ(stopped.names, expected);
            for (const std::string& name : expected) {
                EXPECT_EQ(ReadFileBytes(dest + "/" + name), ReadFileBytes(all + "/" + name)) << name;
            }
        }
    }
}

// A stop on the last file has nothing left to stop: the run is whole.
TEST_F(RunStop, AStopAtTheLastFileIsNoStop) {
    const Outcome last = Run(m_tmp.File("last"), 4, 12);
    EXPECT_FALSE(last.summary.stopRequested);
    EXPECT_EQ(last.summary.filesOutput, 12);
    EXPECT_EQ(last.names.size(), 12u);
}

}  // namespace
