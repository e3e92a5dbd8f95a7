// The header walk: which streams are accepted, which result each refusal gives, how
// each segment fills the record, and that no segment is read past the band's data.
#include <gtest/gtest.h>

#include "tests/jpeg/jpeg_test_streams.h"
#include "tests/support/jpeg_oracle.h"

namespace {

using jpegtest::DhtTable;
using jpegtest::Dqt8;
using jpegtest::Sof;
using jpegtest::Sos;
using jpegtest::Stream;

// Walks the headers of `bytes` held in a buffer of exactly their size (so ASan sees
// any read past the end).
JpegResult Walk(JpegBandDecoder& dec, const std::vector<uint8_t>& bytes) {
    static std::vector<uint8_t> exact;
    exact = bytes;
    exact.shrink_to_fit();
    dec.cursor = exact.data();
    dec.dataEnd = exact.data() + exact.size();
    return dec.ParseHeaders();
}

std::vector<uint8_t> BothTables() {
    std::vector<uint8_t> dht = DhtTable(0, 0, {1}, {0});
    const auto ac = DhtTable(1, 0, {1}, {0});
    dht.insert(dht.end(), ac.begin(), ac.end());
    return dht;
}

// A complete header set for a frame; the scan names components 1..n with tables 0.
Stream Headers(const std::vector<jpegtest::FrameComponent>& frame, uint8_t sofMarker = 0xC0) {
    Stream s;
    s.Marker(0xD8).Segment(0xDB, Dqt8(0, 1)).Segment(sofMarker, Sof(16, 16, frame)).Segment(0xC4, BothTables());
    std::vector<jpegtest::ScanComponent> scan;
    for (const auto& c : frame) scan.push_back({c.id, 0, 0});
    s.Segment(0xDA, Sos(scan));
    return s;
}

TEST(JpegMarkers, AcceptsTheFiveLayoutsAndRefusesTheRest) {
    struct Case {
        std::vector<jpegtest::FrameComponent> frame;
        JpegResult result;
    } cases[] = {
        {{{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegOk},        // 4:2:0
        {{{1, 2, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegOk},        // 4:2:2
        {{{1, 1, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegOk},        // 1x2, laid out 8 x 16
        {{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegOk},        // 4:4:4
        {{{1, 1, 1, 0}}, kJpegOk},                                    // grey
        {{{1, 4, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegBadLayout}, // product 4 but not 2 x 2
        {{{1, 1, 4, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegBadLayout},
        {{{1, 2, 2, 0}, {2, 2, 1, 0}, {3, 1, 1, 0}}, kJpegBadLayout}, // Cb with product 2
        {{{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 2, 0}}, kJpegBadLayout},
        {{{1, 2, 2, 0}}, kJpegBadLayout},                             // grey 2 x 2
        {{{1, 1, 1, 0}, {2, 1, 1, 0}}, kJpegBadLayout},               // two components
        {{{1, 3, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, kJpegBadLayout},
    };
    for (const Case& c : cases) {
        auto dec = jpegtest::NewDecoder();
        EXPECT_EQ(Walk(*dec, Headers(c.frame).bytes), c.result)
            << "components " << c.frame.size() << " first " << int{c.frame[0].h} << "x" << int{c.frame[0].v};
    }
}

TEST(JpegMarkers, EndBeforeTheScanHeaderGives13) {
    auto dec = jpegtest::NewDecoder();
    Stream eoi;
    eoi.Marker(0xD8).Segment(0xDB, Dqt8(0, 1)).Marker(0xD9).Segment(0xDA, Sos({{1, 0, 0}}));
    EXPECT_EQ(Walk(*dec, eoi.bytes), kJpegRefused);

    Stream cut = Headers({{1, 1, 1, 0}});
    const size_t sos = cut.bytes.size() - 10;  // inside the SOS segment's marker area
    for (size_t n = 0; n < sos; ++n) {
        std::vector<uint8_t> prefix(cut.bytes.begin(), cut.bytes.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_EQ(Walk(*dec, prefix), kJpegRefused) << "cut after " << n << " bytes";
    }
    EXPECT_EQ(Walk(*dec, {}), kJpegRefused);
}

TEST(JpegMarkers, MissingTablesGive15) {
    struct Case {
        bool dqt, dcTable, acTable, frame;
    } cases[] = {{false, true, true, true}, {true, false, true, true}, {true, true, false, true},
                 {true, true, true, false}};
    for (const Case& c : cases) {
        Stream s;
        s.Marker(0xD8);
        if (c.dqt) s.Segment(0xDB, Dqt8(0, 1));
        if (c.frame) s.Segment(0xC0, Sof(8, 8, {{1, 1, 1, 0}}));
        std::vector<uint8_t> dht;
        if (c.dcTable) dht = DhtTable(0, 0, {1}, {0});
        if (c.acTable) {
            const auto ac = DhtTable(1, 0, {1}, {0});
            dht.insert(dht.end(), ac.begin(), ac.end());
        }
        s.Segment(0xC4, dht).Segment(0xDA, Sos({{1, 0, 0}}));
        auto dec = jpegtest::NewDecoder();
        EXPECT_EQ(Walk(*dec, s.bytes), c.frame ? kJpegTablesMissing : kJpegBadLayout);
    }
}

// Table numbers above 3 in the frame or scan header name tables that do not exist.
TEST(JpegMarkers, TableNumbersAbove3AreRefused) {
    auto dec = jpegtest::NewDecoder();
    EXPECT_EQ(Walk(*dec, Headers({{1, 1, 1, 4}}).bytes), kJpegTablesMissing);
    EXPECT_EQ(Walk(*dec, Headers({{1, 1, 1, 255}}).bytes), kJpegTablesMissing);
    for (const auto& tables : {std::pair<uint8_t, uint8_t>{4, 0}, {0, 9}, {15, 15}}) {
        Stream s;
        s.Marker(0xD8).Segment(0xDB, Dqt8(0, 1)).Segment(0xC0, Sof(8, 8, {{1, 1, 1, 0}}));
        s.Segment(0xC4, BothTables()).Segment(0xDA, Sos({{1, tables.first, tables.second}}));
        EXPECT_EQ(Walk(*dec, s.bytes), kJpegTablesMissing);
    }
}

TEST(JpegMarkers, ProgressiveFramePassesTheWalkButNotDecodeBand) {
    auto dec = jpegtest::NewDecoder();
    Stream s = Headers({{1, 1, 1, 0}}, 0xC2);
    EXPECT_EQ(Walk(*dec, s.bytes), kJpegOk);
    EXPECT_EQ(dec->frameMarker, 0xFFC2);
    jpegtest::Picture picture(16, 16, 0x5A);
    EXPECT_EQ(jpegtest::DecodeInto(*dec, s.bytes, picture), kJpegRefused);
    for (uint8_t b : picture.bmp) ASSERT_EQ(b, 0x5A);  // nothing written, not even headers
}

TEST(JpegMarkers, DqtHolds8And16BitTablesAndStopsAtABadTableByte) {
    std::vector<uint8_t> dqt = Dqt8(0, 7);
    dqt.push_back(0x12);  // 16-bit table 2
    for (int i = 0; i < 64; ++i) {
        dqt.push_back(static_cast<uint8_t>(0x01 + (i >> 4)));
        dqt.push_back(static_cast<uint8_t>(i));
    }
    dqt.push_back(0x24);  // precision 2: the walk of this segment stops here
    dqt.insert(dqt.end(), 64, 9);
    auto dec = jpegtest::NewDecoder();
    dec->quantTable[3][0] = 77;
    dec->ParseDqt(dqt.data(), static_cast<int32_t>(dqt.size()));
    EXPECT_EQ(dec->flags, kSeenQuantTable);
    EXPECT_EQ(dec->quantTable[0][63], 7);
    EXPECT_EQ(dec->quantTable[2][0], 0x0100);
    EXPECT_EQ(dec->quantTable[2][63], 0x0400 + 63);
    EXPECT_EQ(dec->quantTable[3][0], 77);

    // A bad first byte defines nothing; a table cut short by the segment end is not stored.
    auto fresh = jpegtest::NewDecoder();
    const std::vector<uint8_t> bad = {0x04, 1, 2, 3};
    fresh->ParseDqt(bad.data(), static_cast<int32_t>(bad.size()));
    EXPECT_EQ(fresh->flags, 0u);
    std::vector<uint8_t> shortTable = Dqt8(1, 5);
    shortTable.resize(40);
    fresh->ParseDqt(shortTable.data(), static_cast<int32_t>(shortTable.size()));
    EXPECT_EQ(fresh->flags, 0u);
    EXPECT_EQ(fresh->quantTable[1][0], 0);
}

TEST(JpegMarkers, DhtBuildsCanonicalCodesForSeveralTables) {
    std::vector<uint8_t> dht;
    // DC 0: two codes of length 2 (00, 01), one of length 3 (100); AC 0, DC 1, AC 1.
    const std::vector<std::vector<uint8_t>> tables = {
        DhtTable(0, 0, {0, 2, 1}, {0x13, 0x05, 0x0B}),
        DhtTable(1, 0, {0, 1, 2}, {0x00, 0x11, 0xF0}),
        DhtTable(0, 1, {1}, {0x03}),
        DhtTable(1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0x22}),
    };
    for (const auto& t : tables) dht.insert(dht.end(), t.begin(), t.end());
    auto dec = jpegtest::NewDecoder();
    dec->ParseDht(dht.data(), static_cast<int32_t>(dht.size()));
    EXPECT_EQ(dec->flags, kSeenDcTable | kSeenAcTable);
    const HuffLength& len2 = dec->dcLengths[0][1];
    EXPECT_EQ(len2.minCode, 0);
    EXPECT_EQ(len2.maxCode, 1);
    EXPECT_EQ(len2.firstIndex, 0);
    EXPECT_EQ(len2.endIndex, 2);
    const HuffLength& len3 = dec->dcLengths[0][2];
    EXPECT_EQ(len3.minCode, 0b100);
    EXPECT_EQ(len3.maxCode, 0b100);
    EXPECT_EQ(len3.firstIndex, 2);
    EXPECT_EQ(len3.endIndex, 3);
    EXPECT_EQ(dec->dcLengths[0][0].minCode, 0xFFFF);  // no codes of length 1
    EXPECT_EQ(dec->dcLengths[0][0].maxCode, 0);
    EXPECT_EQ(dec->dcCodes[0][0].symbol, 0x03);  // DC keeps the low four bits
    EXPECT_EQ(dec->dcCodes[0][2].code, 0b100);
    EXPECT_EQ(dec->acCodes[0][2].symbol, 0xF0);  // AC keeps the whole byte
    EXPECT_EQ(dec->acCodes[0][2].code, 0b011);  // 00, then 010 and 011
    EXPECT_EQ(dec->dcCodes[1][0].code, 0);
    EXPECT_EQ(dec->acLengths[1][15].maxCode, 0xFFFF);  // length 16 always ends at 0xFFFF
    EXPECT_EQ(dec->acLengths[1][15].minCode, 0);
}

TEST(JpegMarkers, DhtRefusesBadClassesAndTooManyCodes) {
    auto dec = jpegtest::NewDecoder();
    for (uint8_t first : {uint8_t{0x20}, uint8_t{0x04}}) {
        std::vector<uint8_t> dht = DhtTable(0, 0, {1}, {0});
        dht[0] = first;
        dec->ParseDht(dht.data(), static_cast<int32_t>(dht.size()));
        EXPECT_EQ(dec->flags, 0u);
    }
    // 17 DC codes do not fit the 16-entry list; 257 AC codes not the 256-entry one.
    std::vector<uint8_t> dc = DhtTable(0, 2, {0, 0, 0, 0, 17}, std::vector<uint8_t>(17, 1));
    dec->ParseDht(dc.data(), static_cast<int32_t>(dc.size()));
    std::vector<uint8_t> ac = DhtTable(1, 2, {0, 0, 0, 0, 0, 0, 0, 0, 255, 2}, std::vector<uint8_t>(257, 1));
    dec->ParseDht(ac.data(), static_cast<int32_t>(ac.size()));
    EXPECT_EQ(dec->flags, 0u);
    EXPECT_EQ(dec->dcLengths[2][4].endIndex, 0);
    // Symbols cut off by the segment's end: refused as well.
    std::vector<uint8_t> cut = DhtTable(1, 3, {0, 3}, {1, 2, 3});
    cut.pop_back();
    dec->ParseDht(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_EQ(dec->flags, 0u);
}

TEST(JpegMarkers, SegmentsAreReadOnlyInsideTheData) {
    // A SOF whose length claims 300 bytes at the very end of the data; a DHT whose
    // counts promise more symbols than the data holds; a DRI cut after its length.
    Stream s;
    s.Marker(0xD8).Segment(0xDB, Dqt8(0, 1)).Segment(0xC4, BothTables());
    s.Raw({0xFF, 0xC4, 0x00, 0x40, 0x10, 0, 0, 40});
    auto dec = jpegtest::NewDecoder();
    EXPECT_EQ(Walk(*dec, s.bytes), kJpegRefused);
    s.Raw({0xFF, 0xC0, 0x01, 0x2C, 8, 0, 16});
    EXPECT_EQ(Walk(*dec, s.bytes), kJpegRefused);
    Stream dri;
    dri.Marker(0xD8).Raw({0xFF, 0xDD, 0x00, 0x04, 0x00});
    EXPECT_EQ(Walk(*dec, dri.bytes), kJpegRefused);
    EXPECT_EQ(dec->restartInterval, 0);
    // A scan header cut short: missing fields read as 0 and the walk ends at the end.
    Stream sos = Headers({{1, 1, 1, 0}});
    sos.bytes.resize(sos.bytes.size() - 3);
    EXPECT_EQ(Walk(*dec, sos.bytes), kJpegOk);
    EXPECT_EQ(dec->spectralEnd, 0);
    EXPECT_EQ(dec->cursor, dec->dataEnd);
}

TEST(JpegMarkers, WalkDetails) {
    // Two DRI segments (the second wins), an APP1 and a COM skipped, an SOI in the
    // middle ignored; a one-component scan in a three-component frame assigns its
    // tables to the component with the matching identifier.
    Stream s;
    s.Marker(0xD8).Segment(0xDD, {0, 10}).Segment(0xE1, {1, 2, 3, 0xFF, 0xD9}).Segment(0xFE, {'h', 'i'});
    s.Marker(0xD8).Segment(0xDB, Dqt8(0, 1)).Segment(0xDD, {0, 7});
    s.Segment(0xC1, Sof(20, 30, {{5, 1, 1, 0}, {6, 1, 1, 0}, {7, 1, 1, 0}}));
    std::vector<uint8_t> dht = BothTables();
    const auto t1 = DhtTable(0, 1, {1}, {0});
    dht.insert(dht.end(), t1.begin(), t1.end());
    s.Segment(0xC4, dht);
    s.Segment(0xDA, Sos({{6, 1, 0}}, 0, 63));
    s.Raw({0x12, 0x34});
    auto dec = jpegtest::NewDecoder();
    ASSERT_EQ(Walk(*dec, s.bytes), kJpegOk);
    EXPECT_EQ(dec->restartInterval, 7);
    EXPECT_EQ(dec->frameMarker, 0xFFC1);
    EXPECT_EQ(dec->frameHeight, 20);
    EXPECT_EQ(dec->frameWidth, 30);
    EXPECT_EQ(dec->huffTableNo[1][0], 1);
    EXPECT_EQ(dec->huffTableNo[0][0], 0);
    EXPECT_EQ(dec->huffTableNo[2][0], 0);
    EXPECT_EQ(dec->spectralEnd, 63);
    EXPECT_EQ(*dec->cursor, 0x12);  // the first byte of entropy-coded data
    EXPECT_EQ(dec->flags, kSeenAllTables);
}

// Real encoder output: every layout libjpeg-turbo writes passes the walk with the
// fields it encoded; its 4:1:1 is refused.
TEST(JpegMarkers, LibjpegStreams) {
    const oracle::RgbImage image = oracle::MakeImage(40, 24, oracle::Pattern::kPhoto);
    struct Case {
        oracle::Sampling sampling;
        JpegResult result;
        int components, h, v;
    } cases[] = {{oracle::Sampling::k420, kJpegOk, 3, 2, 2},   {oracle::Sampling::k422, kJpegOk, 3, 2, 1},
                 {oracle::Sampling::k444, kJpegOk, 3, 1, 1},   {oracle::Sampling::kGray, kJpegOk, 1, 1, 1},
                 {oracle::Sampling::k440, kJpegOk, 3, 1, 2},   {oracle::Sampling::k411, kJpegBadLayout, 3, 4, 1}};
    for (const Case& c : cases) {
        oracle::EncodeOptions options;
        options.sampling = c.sampling;
        options.restartInterval = 2;
        auto dec = jpegtest::NewDecoder();
        EXPECT_EQ(Walk(*dec, oracle::EncodeJpeg(image, options)), c.result);
        EXPECT_EQ(dec->componentCount, c.components);
        EXPECT_EQ(dec->samplingH[0], c.h);
        EXPECT_EQ(dec->samplingV[0], c.v);
        EXPECT_EQ(dec->samplingProduct[0], c.h * c.v);
        EXPECT_EQ(dec->frameWidth, 40);
        EXPECT_EQ(dec->frameHeight, 24);
        EXPECT_EQ(dec->restartInterval, 2);
    }
}

}  // namespace
