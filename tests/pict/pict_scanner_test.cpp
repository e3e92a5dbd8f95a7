// The scanner on real files: every result code, the header versions, the leading-
// opcode arrangements, and the buffer reuse rule.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/buffer_pool.h"
#include "bmp/bmp_file.h"
#include "base/limits.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "pict/read_pict_file.h"
#include "platform/file.h"
#include "tests/support/pict_writer.h"
#include "tests/support/test_paths.h"

namespace {

using testsupport::DirectBitsRectSpec;
using testsupport::PackBitsRectSpec;
using testsupport::PictPrefix;
using testsupport::PictWriter;

struct Scan {
    ScanResult code = kScanOk;
    int32_t offset = -1, length = -1, bits = -1, width = -1, height = -1;
    int32_t capacity = 0;
};

Scan ScanBytes(const std::vector<uint8_t>& bytes) {
    testsupport::TempDir dir;
    const std::string path = dir.File("in.pict");
    testsupport::WriteFileBytes(path, bytes);
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    Scan s;
    uint8_t* data = nullptr;
    PictScan scan;
    s.code = ReadPictFile(file, data, s.capacity, scan);
    s.offset = scan.offset;
    s.length = scan.length;
    s.bits = scan.bits;
    s.width = scan.width;
    s.height = scan.height;
    if (s.code == kScanOk) {
        // The buffer holds the file byte for byte.
        EXPECT_EQ(std::vector<uint8_t>(data, data + bytes.size()), bytes);
    }
    FreeBuffer(nullptr, data, s.capacity);
    return s;
}

PackBitsRectSpec Indexed(int16_t top, int16_t left, int16_t bottom, int16_t right, uint16_t componentSize = 8) {
    PackBitsRectSpec pm;
    pm.bounds = {top, left, bottom, right};
    pm.componentSize = componentSize;
    pm.colours.resize(256);
    return pm;
}

DirectBitsRectSpec Direct(uint16_t pixelSize, int16_t bottom, int16_t right) {
    DirectBitsRectSpec pm;
    pm.bounds = {0, 0, bottom, right};
    pm.pixelSize = pixelSize;
    return pm;
}

// A minimal compressed-picture opcode: the scanner reads only the opcode.
void CompressedOpcode(PictWriter& w) { w.U16(0x8200).U32(0).Raw(std::vector<uint8_t>(160, 0)); }

struct Built {
    std::vector<uint8_t> bytes;
    int32_t pictOffset = -1;  // where the picture opcode was written, -1 when none
};

struct ScanCase {
    const char* name;
    std::function<Built()> build;
    ScanResult code;
    int32_t bits = -1;  // -1: not checked
    int32_t width = -1;
    int32_t height = -1;
};

Built Finish(PictWriter& w, int32_t offset) {
    w.End();
    return {w.Bytes(), offset};
}

Built WithPrefix(const PictPrefix& prefix) {
    PictWriter w(prefix);
    w.DefHilite().Clip(0, 0, 3, 5);
    const auto at = static_cast<int32_t>(w.Offset());
    w.PackBitsRect(Indexed(0, 0, 3, 5));
    return Finish(w, at);
}

Built VersionCase(uint16_t version) {
    PictPrefix p;
    p.headerVersion = version;
    return WithPrefix(p);
}

const ScanCase kCases[] = {
    // 11: the fixed prefix cannot be read.
    {"EmptyFile", [] { return Built{}; }, kScanShort},
    {"ShorterThanPrefix", [] { return Built{std::vector<uint8_t>(551, 0)}; }, kScanShort},
    // A picture kept without the 512-byte header is read like one with it.
    {"NoMacHeader",
     [] {
         PictPrefix p;
         p.macHeader = false;
         return WithPrefix(p);
     },
     kScanOk, 8, 5, 3},
    // 12: no header opcode at 526.
    {"VersionOnePicture",
     [] {
         PictPrefix p;
         p.headerOpcodeHigh = 0x0A;  // a version-1 stream has other bytes there
         return WithPrefix(p);
     },
     kScanNoHeaderOpcode},
    {"HeaderOpcodeLowByte",
     [] {
         PictPrefix p;
         p.headerOpcodeLow = 0x01;
         return WithPrefix(p);
     },
     kScanNoHeaderOpcode},
    // 13 and the accepted header versions.
    {"VersionFFFF", [] { return VersionCase(0xFFFF); }, kScanOk, 8, 5, 3},
    {"VersionFFFE", [] { return VersionCase(0xFFFE); }, kScanOk, 8, 5, 3},
    {"Version0000", [] { return VersionCase(0x0000); }, kScanOk, 8, 5, 3},
    {"Version0001", [] { return VersionCase(0x0001); }, kScanOk, 8, 5, 3},
    {"Version0002", [] { return VersionCase(0x0002); }, kScanOk, 8, 5, 3},
    {"Version0003", [] { return VersionCase(0x0003); }, kScanBadVersion},
    {"VersionFFFD", [] { return VersionCase(0xFFFD); }, kScanBadVersion},
    // Leading opcodes that are stepped over.
    {"DefHiliteClipPackBitsRect_SizeFromBounds",
     [] {
         PictWriter w;
         w.DefHilite().Clip(0, 0, 100, 200);
         const auto at = static_cast<int32_t>(w.Offset());
         w.PackBitsRect(Indexed(10, 20, 13, 25));
         return Finish(w, at);
     },
     kScanOk, 8, 5, 3},
    {"ClipDirectBitsRect16",
     [] {
         PictWriter w;
         w.Clip(0, 0, 7, 9);
         const auto at = static_cast<int32_t>(w.Offset());
         w.DirectBitsRect(Direct(16, 4, 6));
         return Finish(w, at);
     },
     kScanOk, 16, 6, 4},
    {"DefHiliteCommentClipDirectBitsRect32",
     [] {
         PictWriter w;
         w.DefHilite().LongComment(100, 40, true).Clip(0, 0, 7, 9);
         const auto at = static_cast<int32_t>(w.Offset());
         w.DirectBitsRect(Direct(32, 4, 6));
         return Finish(w, at);
     },
     kScanOk, 32, 6, 4},
    {"DirectBitsRect24",
     [] {
         PictWriter w;
         w.Clip(0, 0, 2, 2);
         const auto at = static_cast<int32_t>(w.Offset());
         w.DirectBitsRect(Direct(24, 2, 2));
         return Finish(w, at);
     },
     kScanOk, 24, 2, 2},
    {"LongCommentClipCompressed_SizeFromClip",
     [] {
         PictWriter w;
         w.LongComment(4096, 1000, true).Clip(5, 7, 485, 647);
         const auto at = static_cast<int32_t>(w.Offset());
         CompressedOpcode(w);
         return Finish(w, at);
     },
     kScanOk, 24, 640, 480},
    {"SeveralPasses_LastClipWins",
     [] {
         PictWriter w;
         w.Clip(0, 0, 1, 1).DefHilite().Clip(0, 0, 2, 2).DefHilite().LongComment(1, 2, true).Clip(0, 0, 30, 40);
         const auto at = static_cast<int32_t>(w.Offset());
         CompressedOpcode(w);
         return Finish(w, at);
     },
     kScanOk, 24, 40, 30},
    // Without a Clip, or with one wide open, a compressed picture has its frame's size.
    {"CompressedWithoutClip_SizeFromFrame",
     [] {
         PictPrefix p;
         p.frame = {10, 20, 40, 60};
         PictWriter w(p);
         const auto at = static_cast<int32_t>(w.Offset());
         CompressedOpcode(w);
         return Finish(w, at);
     },
     kScanOk, 24, 40, 30},
    {"CompressedWideOpenClip_SizeFromFrame",
     [] {
         PictPrefix p;
         p.frame = {0, 0, 48, 64};
         PictWriter w(p);
         w.Clip(-32767, -32767, 32767, 32767);
         const auto at = static_cast<int32_t>(w.Offset());
         CompressedOpcode(w);
         return Finish(w, at);
     },
     kScanOk, 24, 64, 48},
    {"CompressedWithoutClip_RefusedAsNoArea",
     [] {
         PictWriter w;  // the compressed opcode straight after the header
         const auto at = static_cast<int32_t>(w.Offset());
         CompressedOpcode(w);
         return Finish(w, at);
     },
     kScanBadSize, 24, 0, 0},
    // 15: arrangements the walk does not follow, and streams that end inside it.
    {"FirstOpcodeVersion", [] {
         PictWriter w;
         w.U16(0x0011).U16(0x02FF);
         return Finish(w, -1);
     },
     kScanBadOpcode},
    {"FirstOpcodeEnd", [] {
         PictWriter w;
         return Finish(w, -1);
     },
     kScanBadOpcode},
    // Arrangements the first scanner's fixed steps did not follow: the opcode walk
    // steps over each opcode by its own length.
    {"DefHiliteThenDirectBitsRect",
     [] {
         PictWriter w;
         w.DefHilite();
         const auto at = static_cast<int32_t>(w.Offset());
         w.DirectBitsRect(Direct(32, 4, 6));
         return Finish(w, at);
     },
     kScanOk, 32, 6, 4},
    {"OddCommentWithPadThenClip",
     [] {
         PictWriter w;
         w.LongComment(100, 3, true).Clip(0, 0, 4, 5);
         const auto at = static_cast<int32_t>(w.Offset());
         CompressedOpcode(w);
         return Finish(w, at);
     },
     kScanOk, 24, 5, 4},
    {"ClipThenCommentThenPackBitsRect",
     [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).LongComment(100, 8, true);
         const auto at = static_cast<int32_t>(w.Offset());
         w.PackBitsRect(Indexed(0, 0, 3, 5));
         return Finish(w, at);
     },
     kScanOk, 8, 5, 3},
    {"EndsAfterDefHilite", [] {
         PictWriter w;
         w.DefHilite();
         return Built{w.Bytes(), -1};
     },
     kScanBadOpcode},
    {"CommentRunsOffTheEnd", [] {
         PictWriter w;
         w.U16(0x00A1).U16(100).U16(60000).Raw(std::vector<uint8_t>(50, 0));
         return Built{w.Bytes(), -1};
     },
     kScanBadOpcode},
    {"ClipCutShort", [] {
         PictWriter w;
         w.U16(0x0001).U16(10).U16(0).U16(0);
         return Built{w.Bytes(), -1};
     },
     kScanBadOpcode},
    {"PackBitsRectCutBeforeDepth", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5);
         w.PackBitsRect(Indexed(0, 0, 3, 5));
         std::vector<uint8_t> bytes = w.Bytes();
         bytes.resize(552 + 12 + 30);  // the depth word at +34 is missing
         return Built{bytes, -1};
     },
     kScanBadOpcode},
    // Indexed pixel maps of 1, 2 and 4 bits are read as well.
    {"PackBitsRect1Bit", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).PackBitsRect(Indexed(0, 0, 3, 5, 1));
         return Finish(w, -1);
     },
     kScanOk, 1, 5, 3},
    {"PackBitsRect2Bit", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).PackBitsRect(Indexed(0, 0, 3, 5, 2));
         return Finish(w, -1);
     },
     kScanOk, 2, 5, 3},
    {"PackBitsRect4Bit", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).PackBitsRect(Indexed(0, 0, 3, 5, 4));
         return Finish(w, -1);
     },
     kScanOk, 4, 5, 3},
    // 16: depths no decoder here reads.
    {"DirectBitsRect1Bit", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).DirectBitsRect(Direct(1, 3, 5));
         return Finish(w, -1);
     },
     kScanBadDepth},
    // 17: sizes refused before anything is allocated.
    {"ZeroWidth", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).PackBitsRect(Indexed(0, 5, 3, 5));
         return Finish(w, -1);
     },
     kScanBadSize, 8, 0, 3},
    {"NegativeHeight", [] {
         PictWriter w;
         w.Clip(0, 0, 3, 5).DirectBitsRect(Direct(32, -3, 5));
         return Finish(w, -1);
     },
     kScanBadSize, 32, 5, -3},
    {"BmpOverTheLimit", [] {
         PictWriter w;
         DirectBitsRectSpec pm = Direct(32, 0, 0);
         pm.bounds = {-32768, -32768, 32767, 32767};
         w.Clip(0, 0, 3, 5).DirectBitsRect(pm);
         return Finish(w, -1);
     },
     kScanBadSize, 32, 65535, 65535},
};

class ScannerCases : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerCases, GivesItsCode) {
    const ScanCase& c = GetParam();
    const Built built = c.build();
    const Scan s = ScanBytes(built.bytes);
    EXPECT_EQ(s.code, c.code);
    if (c.bits >= 0) {
        EXPECT_EQ(s.bits, c.bits);
    }
    if (c.width != -1 || c.height != -1) {
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
    // The offset is set once the picture opcode is found (also when its depth or size is refused).
    if (built.pictOffset >= 0 && (c.code == kScanOk || c.code >= kScanBadDepth)) {
        EXPECT_EQ(s.offset, built.pictOffset);
        // Picture length: from the opcode to the end of the file, end opcode included.
        EXPECT_EQ(s.length, static_cast<int32_t>(built.bytes.size()) - built.pictOffset);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScannerCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// The in-memory entry runs the same checks as the file scan.
TEST_P(ScannerCases, InMemoryScanAgrees) {
    const ScanCase& c = GetParam();
    const Built built = c.build();
    Scan s;
    PictScan scan;
    s.code = ScanPict(built.bytes.data(), static_cast<int32_t>(built.bytes.size()), scan);
    EXPECT_EQ(s.code, c.code);
}

TEST(Scanner, NoHeaderPictureWhoseBytesAt526HappenToRead0C00IsWalked) {
    // Without the 512-byte header the opcode stream starts at 40; here a long comment
    // covers offset 526, and its data there reads 0C 00 FF FE.
    PictPrefix p;
    p.macHeader = false;
    PictWriter w(p);
    w.LongComment(100, 600, true);
    std::vector<uint8_t>& b = w.MutableBytes();
    b[526] = 0x0C;
    b[527] = 0x00;
    b[528] = 0xFF;
    b[529] = 0xFE;
    w.End();
    // The scan gets past the header checks and walks from 552, inside the comment.
    EXPECT_EQ(ScanBytes(w.Bytes()).code, kScanBadOpcode);
}

TEST(Scanner, BufferReuseRule) {
    PictWriter w;
    w.Clip(0, 0, 3, 5).PackBitsRect(Indexed(0, 0, 3, 5)).End();
    testsupport::TempDir dir;
    const std::string path = dir.File("in.pict");
    w.WriteTo(path);
    const auto n = static_cast<int32_t>(w.Size());
    PictScan scan;

    {  // No buffer: the capacity becomes the file length.
        CFile file(path, CFile::modeRead);
        uint8_t* data = nullptr;
        int32_t capacity = 0;
        ASSERT_EQ(ReadPictFile(file, data, capacity, scan), kScanOk);
        EXPECT_EQ(capacity, n);
        FreeBuffer(nullptr, data, capacity);
    }
    {  // A larger buffer is kept with its capacity.
        CFile file(path, CFile::modeRead);
        int32_t capacity = n + 1000;
        uint8_t* data = new uint8_t[static_cast<size_t>(capacity)];
        uint8_t* const before = data;
        ASSERT_EQ(ReadPictFile(file, data, capacity, scan), kScanOk);
        EXPECT_EQ(data, before);
        EXPECT_EQ(capacity, n + 1000);
        FreeBuffer(nullptr, data, capacity);
    }
    {  // A smaller buffer is replaced by one of exactly the file length.
        CFile file(path, CFile::modeRead);
        int32_t capacity = 600;
        uint8_t* data = new uint8_t[static_cast<size_t>(capacity)];
        ASSERT_EQ(ReadPictFile(file, data, capacity, scan), kScanOk);
        EXPECT_EQ(capacity, n);
        FreeBuffer(nullptr, data, capacity);
    }
}

TEST(Scanner, FileLongerThanThe32BitSizesIsRefusedBeforeItsBuffer) {
    // A sparse file: a valid picture start, then a length past 2^31 - 1.
    PictWriter w;
    w.Clip(0, 0, 3, 5).PackBitsRect(Indexed(0, 0, 3, 5)).End();
    testsupport::TempDir dir;
    const std::string path = dir.File("huge.pict");
    w.WriteTo(path);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const bool grown = ::ftruncate(fd, off_t{3} << 30) == 0;
    ::close(fd);
    if (!grown) GTEST_SKIP() << "this file system cannot hold a 3 GB sparse file";

    CFile file(path, CFile::modeRead);
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    PictScan scan;
    EXPECT_EQ(ReadPictFile(file, data, capacity, scan), kScanBadSize);
    EXPECT_EQ(capacity, 552);  // only the header block was allocated
    FreeBuffer(nullptr, data, capacity);
}

TEST(Scanner, FailureAfterHeaderLeavesBufferForCaller) {
    PictWriter w;
    w.U16(0x0011).End();
    testsupport::TempDir dir;
    const std::string path = dir.File("in.pict");
    w.WriteTo(path);
    CFile file(path, CFile::modeRead);
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    PictScan scan;
    scan.width = -1;
    scan.height = -1;
    EXPECT_EQ(ReadPictFile(file, data, capacity, scan), kScanBadOpcode);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(scan.width, 0);
    EXPECT_EQ(scan.height, 0);
    FreeBuffer(nullptr, data, capacity);
}

// A picture longer than the first read (comments of 72 MB, more than one read takes, before its pixel map) is
// read on until its end; the same picture with 200 MB of junk behind it is read no
// further than the step that holds its end. Offsets are the writer's.
TEST(Scanner, AFileLongerThanTheFirstReadIsReadInStepsAsFarAsThePictureGoes) {
    PictWriter w;
    for (int i = 0; i < 1100; ++i) w.LongComment(100, 65534, false);
    const auto at = static_cast<int32_t>(w.Offset());
    PackBitsRectSpec pm = Indexed(0, 0, 3, 4);
    const std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>{1, 2, 3, 4});
    pm.packedData = testsupport::PackedIndexedRows(rows, testsupport::ChunkCountBytes(8, 4));
    w.PackBitsRect(pm).End();
    const size_t pictureBytes = w.Size();
    ASSERT_GT(pictureBytes, static_cast<size_t>(kWholeFileReadBytes));

    testsupport::TempDir dir;
    const std::string path = dir.File("long.pict");
    testsupport::WriteFileBytes(path, w.Bytes());
    for (const off_t junk : {off_t{0}, off_t{200} << 20}) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(pictureBytes) + junk), 0);
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        uint8_t* data = nullptr;
        int32_t capacity = 0;
        PictScan scan;
        EXPECT_EQ(ReadPictFile(file, data, capacity, scan), kScanOk) << junk;
        EXPECT_EQ(scan.offset, at) << junk;
        EXPECT_EQ(scan.width, 4) << junk;
        EXPECT_EQ(scan.height, 3) << junk;
        EXPECT_FALSE(scan.dataEndsEarly) << junk;
        EXPECT_EQ(std::vector<uint8_t>(data, data + pictureBytes), w.Bytes()) << junk;
        // Two steps hold the picture; the junk behind it is not read.
        EXPECT_LT(capacity, static_cast<int32_t>(pictureBytes) * 2) << junk;
        FreeBuffer(nullptr, data, capacity);
    }
}

}  // namespace
