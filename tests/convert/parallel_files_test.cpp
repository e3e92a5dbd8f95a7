// ConvertFiles with several files at once tells the host exactly what a run of one
// file after another tells it: the same status fields in the same order, the same
// messages, the same outcome for every file, the same counts, and the same outputs.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_pool.h"
#include "convert/convert_file.h"
#include "convert/convert_files.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace {

class OutcomeHost : public converttest::RecordingHost {
public:
    std::vector<std::string> done;
    void FileDone(const FileOutcome& o) override {
        done.push_back(o.input + "|" + o.output + "|" + std::to_string(static_cast<int>(o.result)) + "|" +
                       std::to_string(UserNumber(o.code)) + "|" + o.message + "|" + std::to_string(o.width) + "x" +
                       std::to_string(o.height) + "x" + std::to_string(o.bits) + "|" + std::to_string(o.bands) + "|" +
                       std::to_string(o.bytesWritten));
    }
};

std::string StatusText(const ConversionStatus& s) {
    return s.input + "|" + s.output + "|" + s.inputCount + "|" + s.outputCount;
}

struct RunRecord {
    std::vector<std::string> messages, updates, done;
    std::vector<int> cursor;
    ConversionSummary summary;
    std::vector<std::vector<uint8_t>> outputs;
};

class ParallelFiles : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir(m_dir.File("in").c_str(), 0777);
        std::mt19937 random(3);
        for (int i = 0; i < 36; ++i) {
            const std::string path = m_dir.File("in/f" + std::to_string(100 + i) + ".pct");
            std::vector<uint8_t> bytes;
            switch (i % 4) {
            case 0:
                bytes = converttest::MakeIndexedPict(
                    10 + i, 9, [i](int x, int y) { return static_cast<uint8_t>(x + y * i); }, converttest::GreyRamp);
                break;
            case 1: {
                testsupport::CompressedPictSpec spec;
                spec.width = 40;
                spec.height = 48;
                spec.bands = testsupport::EncodeBands(
                    oracle::MakeImage(40, 48, oracle::Pattern::kPhoto, static_cast<uint32_t>(i)), {16, 16, 16},
                    oracle::EncodeOptions{});
                bytes = testsupport::BuildCompressedPict(spec).bytes;
                break;
            }
            case 2:
                bytes.resize(600 + random() % 400);
                for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
                break;
            default:
                bytes = converttest::MakeDirectPict(8 + i % 5, 6, [](int x, int y) {
                    return converttest::Rgb8{static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 30), 7};
                });
            }
            testsupport::WriteFileBytes(path, bytes);
            m_inputs.push_back(path);
            if (i == 10) m_inputs.push_back("");  // an item without a path: skipped, not counted
        }
        m_inputs.push_back(m_dir.File("in/missing.pct"));
        m_inputs.push_back(m_inputs[0]);  // its output name is taken by then
    }

    RunRecord Run(int jobs, const std::string& settingExt, bool goOn, const std::string& blocked,
                  bool profileChangesMidRun = false,
                  const std::function<void(OutcomeHost&, const std::string&)>& arrange = nullptr) {
        const std::string dest = m_dir.File("dest");
        testsupport::RunCommand("rm -rf '" + dest + "'");
        ::mkdir(dest.c_str(), 0777);
        if (!blocked.empty()) ::mkdir((dest + "/" + blocked).c_str(), 0777);
        OutcomeHost host;
        host.options.dest = dest;
        host.options.jobs = jobs;
        host.options.goOnAfterInputError = goOn;
        host.profile["Option/ext"] = settingExt;
        if (profileChangesMidRun) {
            // Someone edits the profile while the run goes on: from the file after the
            // tenth on, compressed pictures become bitmaps, and bitmaps PNGs.
            host.onUpdate = [&host](const ConversionStatus& status) {
                if (status.inputCount == "10 Files Input") {
                    host.profile["Option/ext"] = "bmp";
                    host.profile["Option/format"] = "png";
                }
            };
        }
        if (arrange) arrange(host, dest);
        RunRecord r;
        {
            const int saved = WorkThreads().Limit();
            WorkThreads().SetLimit(jobs);
            r.summary = ConvertFiles(host, m_inputs);
            WorkThreads().SetLimit(saved);
        }
        r.messages = host.messages;
        for (const ConversionStatus& s : host.updates) r.updates.push_back(StatusText(s));
        r.done = host.done;
        r.cursor = host.waitCursor;
        for (const std::string& name : testsupport::ListFolder(dest)) {
            if (name == blocked) continue;
            r.outputs.push_back(testsupport::ReadFileBytes(dest + "/" + name));
            r.outputs.back().insert(r.outputs.back().begin(), name.begin(), name.end());
        }
        return r;
    }

    testsupport::TempDir m_dir;
    std::vector<std::string> m_inputs;
};

TEST_F(ParallelFiles, AProfileEditedMidRunTakesEffectFromTheSameFile) {
    const RunRecord one = Run(1, "jpg", true, "", true);
    for (int jobs : {2, 8}) {
        const RunRecord many = Run(jobs, "jpg", true, "", true);
        EXPECT_EQ(many.messages, one.messages) << jobs;
        EXPECT_EQ(many.updates, one.updates) << jobs;
        EXPECT_EQ(many.done, one.done) << jobs;
        EXPECT_TRUE(many.outputs == one.outputs) << jobs;
    }
    // The edit showed: both JPEG and PNG outputs.
    bool jpg = false, png = false;
    for (const std::string& d : one.done) {
        jpg = jpg || d.find(".jpg|") != std::string::npos;
        png = png || d.find(".png|") != std::string::npos;
    }
    EXPECT_TRUE(jpg && png);
}

// Outputs kept with -n that someone removes while the run goes on: the files whose
// turn comes after the removal are converted, though they were looked at (and their
// outputs found) ahead of it.
TEST_F(ParallelFiles, KeptOutputsRemovedMidRunAreWrittenAtTheirTurn) {
    const auto arrange = [](OutcomeHost& host, const std::string& dest) {
        host.options.noClobber = true;
        for (int i = 100; i < 136; ++i) testsupport::WriteFileBytes(dest + "/f" + std::to_string(i) + ".bmp", {'o'});
        host.onUpdate = [dest](const ConversionStatus& status) {
            if (status.inputCount != "5 Files Input") return;
            for (int i = 120; i < 136; ++i) ::unlink((dest + "/f" + std::to_string(i) + ".bmp").c_str());
        };
    };
    const RunRecord one = Run(1, "bmp", true, "", false, arrange);
    int written = 0;
    for (const std::string& d : one.done) written += d.find("/dest/f1") != std::string::npos && d.find(".bmp|0|") != std::string::npos;
    EXPECT_GE(written, 8);  // the pictures among f120 to f135
    for (int jobs : {2, 8}) {
        const RunRecord many = Run(jobs, "bmp", true, "", false, arrange);
        EXPECT_EQ(many.messages, one.messages) << jobs;
        EXPECT_EQ(many.done, one.done) << jobs;
        EXPECT_EQ(many.summary.filesOutput, one.summary.filesOutput) << jobs;
        EXPECT_TRUE(many.outputs == one.outputs) << jobs;
    }
}

TEST_F(ParallelFiles, TheHostSeesWhatOneFileAfterAnotherShowsIt) {
    struct Case {
        const char* ext;
        bool goOn;
        const char* blocked;  // an output name a folder holds: the run stops there
    };
    const Case cases[] = {
        {"bmp", true, ""}, {"jpg", true, ""}, {"bmp", false, ""}, {"bmp", true, "f117.bmp"}, {"jpg", true, "f101.jpg"},
    };
    for (const Case& c : cases) {
        const RunRecord one = Run(1, c.ext, c.goOn, c.blocked);
        for (int jobs : {2, 8}) {
            const RunRecord many = Run(jobs, c.ext, c.goOn, c.blocked);
            const std::string what = std::string(c.ext) + (c.goOn ? " going on" : " stopping") + " blocked '" +
                                     c.blocked + "', " + std::to_string(jobs) + " jobs";
            EXPECT_EQ(many.messages, one.messages) << what;
            EXPECT_EQ(many.updates, one.updates) << what;
            EXPECT_EQ(many.done, one.done) << what;
            EXPECT_EQ(many.cursor, one.cursor) << what;
            EXPECT_EQ(many.summary.filesInput, one.summary.filesInput) << what;
            EXPECT_EQ(many.summary.filesOutput, one.summary.filesOutput) << what;
            EXPECT_EQ(many.summary.filesInvalid, one.summary.filesInvalid) << what;
            EXPECT_EQ(many.summary.filesUnreadable, one.summary.filesUnreadable) << what;
            EXPECT_EQ(many.summary.stopResult, one.summary.stopResult) << what;
            EXPECT_TRUE(many.outputs == one.outputs) << what;
        }
        // Each case does what it is there for.
        if (*c.blocked != '\0') {
            EXPECT_NE(UserNumber(one.summary.stopResult), 0) << c.ext << " " << c.blocked;
            EXPECT_LT(one.summary.filesInput, 20) << "the run stopped at the blocked output";
        } else if (!c.goOn) {
            EXPECT_EQ(one.summary.stopResult, kConvertFileNotFound);
            EXPECT_EQ(one.summary.filesInput, 37) << "the run stopped at the missing file";
        } else {
            EXPECT_EQ(one.summary.filesInput, 38);
            EXPECT_EQ(one.summary.filesUnreadable, 1);
            EXPECT_GT(one.summary.filesOutput, 20);
        }
    }
}

}  // namespace
