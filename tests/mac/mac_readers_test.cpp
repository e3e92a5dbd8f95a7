// The Mac container readers against files our own writers make, the writers
// themselves against unar's lsar and macutils (independent readers), and every
// reader against damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mac/apple_single.h"
#include "mac/binhex.h"
#include "mac/mac_file.h"
#include "mac/mac_text.h"
#include "mac/macbinary.h"
#include "mac/resource_fork.h"
#include "tests/support/mac_writer.h"
#include "tests/support/test_paths.h"

using namespace testsupport;

namespace {

// Builds Mac files in memory, packs them with the test writers and checks what the readers make of
// them, whole and damaged. SampleFile supplies both forks; ReadAs sniffs the container and then
// reads it. Damage tests take a good file, change bytes at offsets fixed by the format and compare
// the message. Results have two levels: ok false means the container was refused, while ok true
// can still come with file.errors naming forks left out. The filler bytes step by 7 or 8, so
// neighbours differ, and i >> 5 keeps bytes 256 apart from being equal.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
    return b;
}

// A fork of three resources: two PICTs out of ID order, one named, and a TEXT.
std::vector<TestResource> ThreeResources() {
    TestResource a;
    // 129 goes in before 128 on purpose: a reader that kept the stored order would then fail the
    // test that expects the pictures sorted by ID. No type is set here or on b, and the tests rely
    // on the default being PICT.
    a.id = 129;
    a.data = Pattern(300, 1);
    TestResource b;
    b.id = 128;
    b.hasName = true;
    b.name = "Venus";
    b.data = Pattern(1000, 2);
    TestResource c;
    c.type = "TEXT";
    c.id = 1;
    c.data = {'h', 'i'};
    return {a, b, c};
}

// The reader tests compare against these exact values. Type and creator are left at the defaults
// of TestMacFile, which the container test expects to come back as PICT and ttxt.
TestMacFile SampleFile() {
    TestMacFile f;
    f.name = "Pictures";
    // Runs of 0x90 and of zeros, the cases of BinHex's run-length coding.
    f.dataFork = Pattern(5000, 3);
    // 0x90 is the run marker of BinHex, so the marker itself gets repeated here. A run's count is
    // one byte, at most 255, so these 300 bytes cannot be written as a single run.
    for (size_t i = 100; i < 400; ++i) f.dataFork[i] = 0x90;
    for (size_t i = 1000; i < 3000; ++i) f.dataFork[i] = 0;
    // A lone marker between ordinary bytes, which BinHex has to write as 0x90 0x00 to tell it from
    // a run.
    f.dataFork[3001] = 0x90;
    f.resourceFork = WriteResourceFork(ThreeResources());
    return f;
}

// Copies the fork out for comparison. An absent fork and an empty one both give an empty vector,
// so a test that cares about the difference must check present as well.
Bytes ForkBytes(const MacFork& fork) { return fork.present ? Bytes(fork.data, fork.data + fork.size) : Bytes(); }

// Keeps the two levels of failure apart: error goes with ok false, while problems of single forks
// are in file.errors and leave ok true.
struct ReadResult {
    bool ok = false;
    std::string error;
    MacFile file;
};

// The container kind comes from sniffing the bytes, not from the caller, so a damaged file must
// still be recognised as its own format for the expected message to appear.
ReadResult ReadAs(const Bytes& bytes) {
    ReadResult r;
    const MacContainer c = SniffMacContainer(bytes.data(), bytes.size(), bytes.size());
    r.ok = ReadMacFile(bytes.data(), bytes.size(), c, r.file, r.error);
    return r;
}

// Stores big-endian, the byte order of these Mac formats: 0x00FFFFF0 becomes 00 FF FF F0. There is
// no bounds check, so at + 3 must lie inside b.
void SetU32(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}
// The two-byte form of SetU32, with the same byte order; at + 1 must lie inside b.
void SetU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

TEST(MacText, CrcIsTheDefinitionsAndMacRomanBecomesUtf8) {
    const Bytes text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(MacCrc16(text.data(), text.size()), 0x31C3);  // the check value of CRC-16/XMODEM
    // 124 bytes is the length that a MacBinary II header puts under its CRC, which is stored right
    // after them.
    const Bytes header = Pattern(124, 9);
    // Two separate implementations must agree here, because later tests seal their hand-made
    // headers with Crc16Xmodem and expect the readers to accept them.
    EXPECT_EQ(MacCrc16(header.data(), header.size()), Crc16Xmodem(header.data(), header.size()));
    // 0x8E is e acute, U+00E9, which takes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(MacRomanToUtf8("Caf\x8E"), "Caf\xC3\xA9");
    EXPECT_EQ(MacRomanToUtf8("\xDB"), "\xE2\x82\xAC");  // the euro sign
    EXPECT_EQ(MacRomanToUtf8("\xFF"), "\xCB\x87");      // caron, the last of the table
    EXPECT_EQ(MacRomanToUtf8("\xF0"), "\xEF\xA3\xBF");  // the Apple logo's private-use point
}

TEST(ResourceForkReader, ListsEveryResourceAndThePicturesByID) {
    const Bytes fork = WriteResourceFork(ThreeResources());
    const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.warnings.empty());
    ASSERT_EQ(read.resources.size(), 3u);
    const std::vector<MacResource> pictures = ResourcesOfType(read, kMacTypePict);
    ASSERT_EQ(pictures.size(), 2u);
    // ID 128 was written second, so finding it first shows that ResourcesOfType sorts by ID.
    EXPECT_EQ(pictures[0].id, 128);
    EXPECT_TRUE(pictures[0].hasName);
    EXPECT_EQ(pictures[0].name, "Venus");
    // dataOffset counts from the start of the fork and points past the four-byte length word, at
    // the data itself; otherwise the comparison would be four bytes off.
    EXPECT_EQ(Bytes(fork.begin() + pictures[0].dataOffset, fork.begin() + pictures[0].dataOffset + pictures[0].dataLength),
              Pattern(1000, 2));
    EXPECT_EQ(pictures[1].id, 129);
    EXPECT_FALSE(pictures[1].hasName);
    EXPECT_EQ(pictures[1].dataLength, 300u);
    EXPECT_TRUE(LooksLikeResourceFork(fork.data(), fork.size(), fork.size()));
}

// The map stores its type count less one, so zero types wraps round to 0xFFFF. A reader that just
// added one in a wider integer would look for 65,536 types.
TEST(ResourceForkReader, AnEmptyMapStoresItsTypeCountAsFFFF) {
    Bytes fork = WriteResourceFork({});
    const ResourceForkLayout l = LayoutOf(fork);
    EXPECT_EQ(fork[l.typeList], 0xFF);
    EXPECT_EQ(fork[l.typeList + 1], 0xFF);
    const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.resources.empty());
}

TEST(ResourceForkReader, DamagedMapsAreRefusedWithTheirReason) {
    const Bytes good = WriteResourceFork(ThreeResources());
    const ResourceForkLayout l = LayoutOf(good);
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer; a
        // case that needs a value must take it from the layout argument.
        void (*damage)(Bytes&, const ResourceForkLayout&);
        const char* says;
    };
    // The fork header holds four big-endian words: data offset at 0, map offset at 4, data length
    // at 8 and map length at 12. In the map, the word at 24 is the type list's offset from the
    // map's start. A type entry is 8 bytes, with its count less one at +4 and its reference list's
    // offset at +6. So the count word 0xFFFE in the type list stands for 65,535 types.
    const Case cases[] = {
        {"map offset past the end", [](Bytes& b, const ResourceForkLayout&) { SetU32(b, 4, 0x00FFFFF0); },
         "outside the fork"},
        {"map length past the end",
         [](Bytes& b, const ResourceForkLayout&) { SetU32(b, 12, static_cast<uint32_t>(b.size())); },
         "outside the fork"},
        {"fork cut inside the map", [](Bytes& b, const ResourceForkLayout& l) { b.resize(l.mapStart + 20); },
         "outside the fork"},
        {"map over the header", [](Bytes& b, const ResourceForkLayout&) { SetU32(b, 4, 4); }, "header"},
        {"data area over the map",
         [](Bytes& b, const ResourceForkLayout& l) { SetU32(b, 8, static_cast<uint32_t>(l.mapStart)); },
         "overlaps the map"},
        {"type list outside the map",
         [](Bytes& b, const ResourceForkLayout& l) { SetU16(b, l.mapStart + 24, 0xFFF0); }, "type list"},
        {"type list in the map header",
         [](Bytes& b, const ResourceForkLayout& l) { SetU16(b, l.mapStart + 24, 4); }, "type list"},
        {"65,535 types", [](Bytes& b, const ResourceForkLayout& l) { SetU16(b, l.typeList, 0xFFFE); },
         "do not fit"},
        {"65,536 references",
         [](Bytes& b, const ResourceForkLayout& l) { SetU16(b, l.typeList + 2 + 4, 0xFFFF - 1); }, "runs past"},
        {"reference list over the type list",
         [](Bytes& b, const ResourceForkLayout& l) { SetU16(b, l.typeList + 2 + 6, 0); }, "overlaps the type list"},
        {"two types, one reference list (a loop over the same entries)",
         [](Bytes& b, const ResourceForkLayout& l) {
             // Skips the count word (2) and the first type's entry (8) to reach the second entry's
             // list offset at +6. That offset counts from the type list, hence the subtraction.
             // Both types then claim the first reference list.
             SetU16(b, l.typeList + 2 + 8 + 6, static_cast<uint16_t>(l.firstRefList - l.typeList));
         },
         "overlap"},
    };
    for (const Case& c : cases) {
        // Damage is done to a fresh copy, so cases do not add up, and the offsets in l, taken from
        // the good fork, still hold.
        Bytes fork = good;
        c.damage(fork, l);
        const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
        EXPECT_FALSE(read.ok) << c.what;
        // A refused map must not hand out the resources it had read before the fault was found.
        EXPECT_TRUE(read.resources.empty()) << c.what;
        // rfind with position 0 can match at the start alone, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(read.error.rfind("the resource map is damaged: ", 0), 0u) << c.what << ": " << read.error;
        EXPECT_NE(read.error.find(c.says), std::string::npos) << c.what << ": " << read.error;
    }
}

TEST(ResourceForkReader, ResourcesOutsideTheForkAreSkippedAndNamesPastTheEndLeftOut) {
    const Bytes good = WriteResourceFork(ThreeResources());
    const ResourceForkLayout l = LayoutOf(good);
    // The first reference of the PICT list is ID 129 (written first); its data offset
    // at +5, its name offset at +2.
    {
        Bytes fork = good;
        // The data offset is three bytes wide, and this is its top byte, so the offset becomes at
        // least 0x7F0000, over 8 million, in a fork of a few thousand bytes. The other PICT must
        // still be listed.
        fork[l.firstRefList + 5] = 0x7F;  // far outside
        const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
        ASSERT_TRUE(read.ok) << read.error;
        ASSERT_EQ(ResourcesOfType(read, kMacTypePict).size(), 1u);
        EXPECT_EQ(ResourcesOfType(read, kMacTypePict)[0].id, 128);
        ASSERT_EQ(read.warnings.size(), 1u);
        EXPECT_EQ(read.warnings[0], "PICT 129: its data lies outside the fork, skipped");
    }
    {
        Bytes fork = good;
        // The data area starts at 256 and ID 129 was written first, so its length word is the
        // first thing there. 0x00FFFFFF is the 16777215 that the warning quotes.
        SetU32(fork, 256, 0x00FFFFFF);  // the length word of PICT 129's data
        const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(ResourcesOfType(read, kMacTypePict).size(), 1u);
        ASSERT_EQ(read.warnings.size(), 1u);
        EXPECT_NE(read.warnings[0].find("PICT 129: its data (16777215 bytes) lies outside the fork"),
                  std::string::npos);
    }
    {
        Bytes fork = good;
        // A reference entry is 12 bytes, so + 12 reaches the second one, ID 128, and + 2 its name
        // offset. 0x7000 is 28,672 bytes into the name list, past the end of the map.
        SetU16(fork, l.firstRefList + 12 + 2, 0x7000);  // PICT 128's name
        const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
        ASSERT_TRUE(read.ok) << read.error;
        const std::vector<MacResource> pictures = ResourcesOfType(read, kMacTypePict);
        ASSERT_EQ(pictures.size(), 2u);
        // A bad name costs the resource its name and nothing else: both pictures are still listed,
        // and index 0 is ID 128 because of the sorting.
        EXPECT_FALSE(pictures[0].hasName);
        ASSERT_EQ(read.warnings.size(), 1u);
        EXPECT_EQ(read.warnings[0], "PICT 128: its name lies past the end of the map, left out");
    }
    {
        // A name whose length byte runs past the map's end.
        Bytes fork = good;
        // Names are stored as a length byte and then the characters. \"Venus\" is the one name in
        // the list, so a stated length of 255 reaches beyond the map.
        fork[l.nameList] = 0xFF;
        const ResourceFork read = ReadResourceFork(fork.data(), fork.size());
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_FALSE(ResourcesOfType(read, kMacTypePict)[0].hasName);
    }
}

TEST(MacContainers, EachReaderGivesBackWhatItsWriterPut) {
    const TestMacFile f = SampleFile();
    const std::string hqx = WriteBinHex(f);
    struct Case {
        const char* what;
        Bytes bytes;
        MacContainer container;
        // What the reader reports as the format's version: 4 for BinHex 4.0, and 0 for a bare
        // resource file, which has no container header to state one.
        int version;
        // False for AppleDouble, whose data fork lives in a separate file, and for a bare resource
        // fork.
        bool hasData;
    };
    const Case cases[] = {
        {"MacBinary I", WriteMacBinary(f, 1), MacContainer::kMacBinary, 1, true},
        {"MacBinary II", WriteMacBinary(f, 2), MacContainer::kMacBinary, 2, true},
        {"MacBinary III", WriteMacBinary(f, 3), MacContainer::kMacBinary, 3, true},
        {"BinHex", Bytes(hqx.begin(), hqx.end()), MacContainer::kBinHex, 4, true},
        {"AppleSingle 1", WriteAppleSingle(f, false, 1), MacContainer::kAppleSingle, 1, true},
        {"AppleSingle 2", WriteAppleSingle(f, false, 2), MacContainer::kAppleSingle, 2, true},
        {"AppleDouble 2", WriteAppleSingle(f, true, 2), MacContainer::kAppleDouble, 2, false},
        {"resource file", f.resourceFork, MacContainer::kResourceFile, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SniffMacContainer(c.bytes.data(), c.bytes.size(), c.bytes.size()), c.container) << c.what;
        const ReadResult r = ReadAs(c.bytes);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_TRUE(r.file.errors.empty()) << c.what;
        EXPECT_EQ(r.file.version, c.version) << c.what;
        EXPECT_EQ(ForkBytes(r.file.resourceFork), f.resourceFork) << c.what;
        EXPECT_EQ(ForkBytes(r.file.dataFork), c.hasData ? f.dataFork : Bytes()) << c.what;
        // A bare resource fork carries no name, type or creator, so there is nothing to compare
        // for it.
        if (c.container != MacContainer::kResourceFile) {
            EXPECT_EQ(r.file.name, "Pictures") << c.what;
            EXPECT_EQ(r.file.type, kMacTypePict) << c.what;
            EXPECT_EQ(MacTypeText(r.file.creator), "ttxt") << c.what;
        }
    }
}

// Our writers' files as the independent readers see them (lsar knows AppleSingle
// of version 2 only): lsar names the format and the forks' sizes, macutils' hexbin and macunpack (which check the CRCs) and
// unar give back the forks' bytes.
TEST(MacContainers, WritersMakeFilesTheIndependentReadersRead) {
    // All four programs are required, so one missing tool skips the whole test and not just its
    // own part.
    if (!HaveProgram("lsar") || !HaveProgram("unar") || !HaveProgram("hexbin") || !HaveProgram("macunpack"))
        GTEST_SKIP() << "unar or macutils not installed";
    const TestMacFile f = SampleFile();
    TempDir dir;
    const std::string hqx = WriteBinHex(f);
    WriteFileBytes(dir.File("p.hqx"), Bytes(hqx.begin(), hqx.end()));
    WriteFileBytes(dir.File("p2.bin"), WriteMacBinary(f, 2));
    WriteFileBytes(dir.File("p3.bin"), WriteMacBinary(f, 3));
    WriteFileBytes(dir.File("p.as"), WriteAppleSingle(f, false, 2));

    struct Lsar {
        const char* file;
        const char* format;
    };
    for (const Lsar& l : {Lsar{"p.hqx", "BinHex"}, Lsar{"p2.bin", "MacBinary"}, Lsar{"p3.bin", "MacBinary"},
                          Lsar{"p.as", "AppleSingle"}}) {
        const std::string out = dir.File(std::string(l.file) + ".json");
        ASSERT_EQ(RunCommand("lsar -j '" + dir.File(l.file) + "' > '" + out + "'"), 0) << l.file;
        std::string json;
        // Joins the lines so that the searches below do not depend on where the JSON is broken.
        // They do depend on the single space after each colon.
        for (const std::string& line : ReadFileLines(out)) json += line;
        EXPECT_NE(json.find(std::string("\"lsarFormatName\": \"") + l.format + "\""), std::string::npos) << l.file;
        // lsar lists the two forks as separate entries, so both sizes are looked for under the
        // same key. The forks must differ in size, or one entry would satisfy both checks.
        EXPECT_NE(json.find("\"XADFileSize\": " + std::to_string(f.dataFork.size())), std::string::npos) << l.file;
        EXPECT_NE(json.find("\"XADFileSize\": " + std::to_string(f.resourceFork.size())), std::string::npos)
            << l.file;
        EXPECT_NE(json.find("\"XADFileType\": " + std::to_string(kMacTypePict)), std::string::npos) << l.file;

        const std::string into = dir.File(std::string(l.file) + ".unar");
        // With -k skip, unar leaves resource forks out, so this run proves the data fork; the
        // resource fork's bytes are compared further down from the macutils output.
        ASSERT_EQ(RunCommand("unar -q -k skip -o '" + into + "' '" + dir.File(l.file) + "' > /dev/null"), 0)
            << l.file;
        EXPECT_EQ(ReadFileBytes(into + "/Pictures"), f.dataFork) << l.file;
    }
    const std::string hx = dir.File("hexbin");
    const std::string mu = dir.File("macunpack");
    ASSERT_EQ(RunCommand("mkdir '" + hx + "' '" + mu + "'"), 0);
    // These tools write into the current folder, so each gets its own; otherwise the second would
    // write the same Pictures names over the first. With -3 the forks come out as separate files.
    ASSERT_EQ(RunCommand("cd '" + hx + "' && hexbin -3 ../p.hqx 2>&1"), 0);
    ASSERT_EQ(RunCommand("cd '" + mu + "' && macunpack -3 ../p2.bin 2>&1"), 0);
    for (const std::string& folder : {hx, mu}) {
        EXPECT_EQ(ReadFileBytes(folder + "/Pictures.data"), f.dataFork) << folder;
        EXPECT_EQ(ReadFileBytes(folder + "/Pictures.rsrc"), f.resourceFork) << folder;
    }
}

TEST(MacBinaryReader, ABadHeaderCrcAndForksLongerThanTheFileAreNamed) {
    const TestMacFile f = SampleFile();
    {
        Bytes bin = WriteMacBinary(f, 2);
        // The name field sits inside the 124 bytes that the CRC covers, and a CRC catches any
        // single flipped bit. With the header in doubt its fork lengths cannot be relied on, so
        // the whole file is refused.
        bin[20] ^= 1;  // a name byte, under the CRC
        const ReadResult r = ReadAs(bin);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("the MacBinary header's CRC does not match"), std::string::npos) << r.error;
    }
    {
        Bytes bin = WriteMacBinary(f, 3);
        // Keeps the 128-byte header and 1000 of the 5000 data bytes. The resource fork would begin
        // after the data fork, beyond the cut, so 0 bytes are left for it and both forks are
        // reported.
        bin.resize(128 + 1000);  // cut inside the data fork
        const ReadResult r = ReadAs(bin);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.file.dataFork.present);
        EXPECT_FALSE(r.file.resourceFork.present);
        ASSERT_EQ(r.file.errors.size(), 2u);
        EXPECT_EQ(r.file.errors[0],
                  "the MacBinary header gives the data fork 5000 bytes, but only 1000 follow in the file");
        EXPECT_EQ(r.file.errors[1],
                  "the MacBinary header gives the resource fork " + std::to_string(f.resourceFork.size()) +
                      " bytes, but only 0 follow in the file");
    }
    {
        // Version 1 has no header CRC, so the length can be changed without the file being refused
        // for a CRC mismatch first.
        Bytes bin = WriteMacBinary(f, 1);
        SetU32(bin, 87, 0x7FFFFFFF);  // the resource fork's length
        const ReadResult r = ReadAs(bin);
        ASSERT_TRUE(r.ok) << r.error;
        // The data fork comes before the resource fork, so a wrong resource length must not cost
        // it.
        EXPECT_EQ(ForkBytes(r.file.dataFork), f.dataFork);
        EXPECT_FALSE(r.file.resourceFork.present);
        EXPECT_EQ(r.file.errors.size(), 1u);
    }
}

TEST(BinHexReader, BadCrcsTruncatedTextAndStrayCharactersAreNamed) {
    const TestMacFile f = SampleFile();
    const std::string good = WriteBinHex(f);
    // The coded text starts after this colon; the opening line before it contains none.
    const size_t colon = good.find(':');
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        const char* says;  // in error, or in the first fork error
        bool data;
        bool resource;
    };
    // Characters in the middle of the text fall inside the data fork (5000 bytes
    // before a resource fork of about 1400).
    std::string dataHit = good;
    const size_t mid = colon + good.size() / 3;
    // Swaps in another letter of the BinHex alphabet, so the text stays decodable and the CRC has
    // to catch the change. It must not make or break a run code: that would shift what follows,
    // and the case expects the resource fork intact.
    dataHit[mid] = dataHit[mid] == 'A' ? 'B' : 'A';
    std::string headerHit = good;
    // A character carries 6 bits, so the third one covers bits 12 to 17: the low half of byte 1
    // and the top two bits of byte 2. Both belong to the name. Byte 0, the name's length, stays
    // right, so the header keeps its shape and fails by its CRC.
    headerHit[colon + 3] = headerHit[colon + 3] == 'A' ? 'B' : 'A';
    std::string resourceHit = good;
    // Twenty characters hold at most 15 bytes, and the last two of the stream are the fork's CRC,
    // so this lands in the tail of the resource fork.
    const size_t late = good.size() - 20;
    resourceHit[late] = resourceHit[late] == 'A' ? 'B' : 'A';
    std::string stray = good;
    // '~' is outside the BinHex alphabet. Decoding cannot go on past it, so the data fork and the
    // resource fork after it are both lost.
    stray[mid] = '~';
    // Damage within the header gives ok false, since the fork lengths are not known. Damage after
    // it gives ok true and an entry in file.errors. A wrong CRC costs one fork, but a stream that
    // ends early costs both. The header cut keeps five characters, 30 bits, which is three whole
    // bytes.
    const Case cases[] = {
        {"header CRC", headerHit, false, "header's CRC does not match", false, false},
        {"data fork CRC", dataHit, true, "the BinHex data fork's CRC does not match", false, true},
        {"resource fork CRC", resourceHit, true, "the BinHex resource fork's CRC does not match", true, false},
        {"cut in the data fork", good.substr(0, mid), true, "ends at the end of the file inside the data fork", false,
         false},
        {"lines cut short and closed", good.substr(0, mid) + ":\n", true, "ends at the closing colon inside the data fork",
         false, false},
        {"cut in the header", good.substr(0, colon + 6), false, "inside its header", false, false},
        {"a character not of the code", stray, true, "a character not of the code ('~')", false, false},
        {"no data after the opening line", "(This file must be converted with BinHex 4.0)\n", false, "no colon",
         false, false},
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.text.begin(), c.text.end());
        // Recognition rests on the opening line, so even the case with no coded text at all must
        // be taken for BinHex and reach the reader.
        ASSERT_EQ(SniffMacContainer(bytes.data(), bytes.size(), bytes.size()), MacContainer::kBinHex) << c.what;
        const ReadResult r = ReadAs(bytes);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error;
        const std::string said = r.ok ? (r.file.errors.empty() ? "" : r.file.errors[0]) : r.error;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(r.file.dataFork.present, c.data) << c.what;
        EXPECT_EQ(r.file.resourceFork.present, c.resource) << c.what;
        if (c.data) {
            EXPECT_EQ(ForkBytes(r.file.dataFork), f.dataFork) << c.what;
        }
        if (c.resource) {
            EXPECT_EQ(ForkBytes(r.file.resourceFork), f.resourceFork) << c.what;
        }
    }
}

// Appends the CRC of bytes[from..end), high byte first as BinHex stores it. Call it right after
// the covered bytes are in place and before adding more. The CRC is computed before the first
// push_back, so it does not cover itself.
void AppendCrc(Bytes& bytes, size_t from) {
    const uint16_t crc = Crc16Xmodem(bytes.data() + from, bytes.size() - from);
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>(crc));
}

TEST(BinHexReader, AHugeStatedForkInASmallFileAllocatesNothingForIt) {
    // A header stating a 2 GB data fork, then a few characters: refused at once.
    // The the header with the huge length, its CRC right, so only the length is wrong.
    Bytes header = {1, 'x', 0, 'P', 'I', 'C', 'T', 't', 't', 'x', 't', 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    AppendCrc(header, 0);
    // Encode these bytes alone (no run is 3 long) with the same alphabet.
    const std::string chars = testsupport::BinHexCharacters(header);
    // \"abc\" are valid characters of the code, so the reader meets a true start of a data fork
    // and can object to nothing but its length.
    const std::string hostile = "(This file must be converted with BinHex 4.0)\n:" + chars + "abc:\n";
    const Bytes hb(hostile.begin(), hostile.end());
    const ReadResult r = ReadAs(hb);
    // The header is sound, so the file itself is accepted and the impossible length is reported as
    // a fork error.
    ASSERT_TRUE(r.ok) << r.error << " / " << hostile;
    ASSERT_EQ(r.file.errors.size(), 1u);
    EXPECT_NE(r.file.errors[0].find("more than the file can hold"), std::string::npos) << r.file.errors[0];
    // Looks at capacity and not size, since a buffer reserved for the stated 2,147,483,647 bytes
    // would show there even if nothing had been written to it.
    EXPECT_LT(r.file.decoded.capacity(), 4096u);
}

TEST(BinHexReader, AMillionRunsOfOneInARowAreReadWithoutDeepening) {
    // A run of one (0x90 0x01) stands for nothing more. Millions of them in a row
    // are a few megabytes of text; each must cost a step, not a level of the stack.
    Bytes plain = {1, 'x', 0, 'P', 'I', 'C', 'T', 't', 't', 'x', 't', 0, 0, 0, 0, 0, 2, 0, 0, 0, 0};
    AppendCrc(plain, 0);
    // BinHexCharacters packs bytes into characters without run coding, so the 0x90 0x01 pairs
    // below reach the reader as codes. A run repeats the byte before it, so one must come first.
    plain.push_back('A');
    // 4 << 20 is 4,194,304 runs, or 8,388,608 bytes, about 11 million characters once packed.
    const size_t runs = 4u << 20;
    plain.reserve(plain.size() + 2 * runs + 8);
    for (size_t i = 0; i < runs; ++i) {
        plain.push_back(0x90);
        plain.push_back(0x01);
    }
    // The data fork's second and last byte. The reader can get it only by working through all the
    // runs, and the stated fork length of 2 holds because they add nothing.
    plain.push_back('B');
    const Bytes fork = {'A', 'B'};
    // BinHex takes the CRC over the fork's expanded bytes, not over the run codes, so AppendCrc on
    // plain would give the wrong value here.
    const uint16_t crc = Crc16Xmodem(fork.data(), fork.size());
    plain.push_back(static_cast<uint8_t>(crc >> 8));
    plain.push_back(static_cast<uint8_t>(crc));
    // The CRC starts from 0, so over no bytes at all it stays 0.
    plain.push_back(0);  // the empty resource fork's CRC
    plain.push_back(0);
    const std::string text = "(This file must be converted with BinHex 4.0)\n:" + testsupport::BinHexCharacters(plain) + ":\n";
    const ReadResult r = ReadAs(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(r.ok) << r.error;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.file.errors.empty()) << r.file.errors.front();
    EXPECT_EQ(ForkBytes(r.file.dataFork), fork);
    // A fork with a stated length of 0 is reported as not present, and not as an error.
    EXPECT_FALSE(r.file.resourceFork.present);
}

TEST(AppleSingleReader, EntriesOutsideTheFileAndTooManyEntriesAreNamed) {
    const TestMacFile f = SampleFile();
    {
        Bytes as = WriteAppleSingle(f, false, 2);
        // Entry 0 is the data fork: its length past the end.
        SetU32(as, 26 + 8, 0x10000000);
        const ReadResult r = ReadAs(as);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.file.dataFork.present);
        EXPECT_EQ(ForkBytes(r.file.resourceFork), f.resourceFork);
        ASSERT_EQ(r.file.errors.size(), 1u);
        EXPECT_NE(r.file.errors[0].find("the AppleSingle entry of the data fork"), std::string::npos);
    }
    {
        Bytes as = WriteAppleSingle(f, true, 2);
        // The entry count is the last word of the 26-byte header. 65,535 entries of 12 bytes would
        // need 786,420 bytes, so the header is refused as a whole instead of losing one fork.
        SetU16(as, 24, 0xFFFF);
        const ReadResult r = ReadAs(as);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "the AppleDouble header lists 65535 entries, more than the file holds");
    }
}

TEST(BinHexReader, BothForksShareOneBudget) {
    // Forks of 600 bytes each against a budget of 1,000: the data fork fits, the
    // resource fork would pass what the two may take together and is refused, though
    // alone it is under the budget.
    const auto fork = [](uint8_t seed) {
        Bytes b(600);
        // Keeps values under 100 so that 0x90 (144) cannot occur. BinHexCharacters does not escape
        // it, and the reader would take it for a run. The CRC bytes added later must not be 0x90
        // either.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) % 100);
        return b;
    };
    // The last eight bytes are the fork lengths, data first: 0x0258 is 600 for both.
    Bytes plain = {1, 'x', 0, 'P', 'I', 'C', 'T', 't', 't', 'x', 't', 0, 0, 0, 0, 0x02, 0x58, 0, 0, 0x02, 0x58};
    AppendCrc(plain, 0);
    for (uint8_t seed : {uint8_t{1}, uint8_t{2}}) {
        // Marks where this fork begins, so that its CRC leaves out the header and the fork before
        // it.
        const size_t from = plain.size();
        const Bytes f = fork(seed);
        plain.insert(plain.end(), f.begin(), f.end());
        AppendCrc(plain, from);
    }
    const std::string text = "(This file must be converted with BinHex 4.0)\n:" + testsupport::BinHexCharacters(plain) + ":\n";
    const Bytes bytes(text.begin(), text.end());
    MacFile whole;
    std::string error;
    // Calls the reader directly because ReadAs has no budget argument. 600 + 600 is exactly 1200,
    // so a total equal to the budget must still pass.
    ASSERT_TRUE(ReadBinHex(bytes.data(), bytes.size(), whole, error, 1200)) << error;
    EXPECT_TRUE(whole.errors.empty());
    EXPECT_TRUE(whole.resourceFork.present);

    MacFile capped;
    // After the data fork 1000 - 600 = 400 bytes are left, less than the 600 the resource fork
    // needs. The call still succeeds, since the header and the data fork are good.
    ASSERT_TRUE(ReadBinHex(bytes.data(), bytes.size(), capped, error, 1000)) << error;
    ASSERT_EQ(capped.errors.size(), 1u);
    EXPECT_NE(capped.errors[0].find("resource fork 600 bytes, more than the file can hold"), std::string::npos)
        << capped.errors[0];
    EXPECT_TRUE(capped.dataFork.present);
    EXPECT_EQ(capped.dataFork.size, 600u);
    EXPECT_FALSE(capped.resourceFork.present);
}
