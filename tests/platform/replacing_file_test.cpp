#include "platform/replacing_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const std::vector<uint8_t> kEarlier{'o', 'l', 'd'};
const std::vector<uint8_t> kLater{'n', 'e', 'w', '!'};

TEST(ReplacingFile, CommitReplacesTheFinalNameAndLeavesNoTemporary) {
    TempDir dir;
    const std::string target = dir.File("picture.bmp");
    WriteFileBytes(target, kEarlier);
    {
        CReplacingFile output(dir.path(), ".vexo");
        output.File().Write(kLater.data(), static_cast<uint32_t>(kLater.size()));
        // Until the commit the earlier file is what the final name holds.
        EXPECT_EQ(ReadFileBytes(target), kEarlier);
        output.Commit(target);
    }
    EXPECT_EQ(ReadFileBytes(target), kLater);
    EXPECT_EQ(ListFolder(dir.path()), std::set<std::string>{"picture.bmp"});
}

TEST(ReplacingFile, AnErrorBeforeTheCommitKeepsTheEarlierFileAndRemovesTheTemporary) {
    TempDir dir;
    const std::string target = dir.File("picture.bmp");
    WriteFileBytes(target, kEarlier);
    try {
        CReplacingFile output(dir.path(), ".vexo");
        output.File().Write(kLater.data(), static_cast<uint32_t>(kLater.size()));
        throw std::runtime_error("conversion failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadFileBytes(target), kEarlier);
    EXPECT_EQ(ListFolder(dir.path()), std::set<std::string>{"picture.bmp"});
}

TEST(ReplacingFile, ACommitThatCannotRenameRaisesAndRemovesTheTemporary) {
    TempDir dir;
    // The final name lies in a folder that does not exist: the rename fails.
    const std::string target = dir.File("missing/picture.bmp");
    try {
        CReplacingFile output(dir.path(), ".vexo");
        output.File().Write(kLater.data(), static_cast<uint32_t>(kLater.size()));
        output.Commit(target);
        FAIL() << "the rename into a missing folder should raise";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
    EXPECT_TRUE(ListFolder(dir.path()).empty());
}

TEST(ReplacingFile, AFolderThatCannotHoldTheTemporaryRaisesAtOnce) {
    TempDir dir;
    EXPECT_THROW(CReplacingFile(dir.File("missing"), ".vexo"), CFileException);
    EXPECT_TRUE(ListFolder(dir.path()).empty());
}

}  // namespace
