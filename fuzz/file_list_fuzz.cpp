// The file-list reader on arbitrary lists, read in pieces of every size, with or
// without a read error part-way. The first bytes choose the separator, the longest
// name, the piece sizes and where the error comes; the rest is the list. What it hands
// out must be what splitting the whole list at once gives: every name that ends in a
// separator (and the last, when the list simply ends), empty names passed over,
// longer ones refused with their length and first bytes, then the end or the failure.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_list.h"

namespace {

struct Expected {
    CFileListReader::Step step;
    std::string name;
    uint64_t length;
};

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const char separator = (data[0] & 1) != 0 ? '\0' : '\n';
    const bool failing = (data[0] & 2) != 0;
    const size_t maxName = 1 + data[1] % 80;
    uint32_t seed = data[2] | (uint32_t{data[3]} << 8);
    const std::string list(reinterpret_cast<const char*>(data + 4), size - 4);
    const size_t errorAt = failing ? (seed * 7u) % (list.size() + 1) : list.size();

    // The list split at once.
    std::vector<Expected> expected;
    const std::string readable = list.substr(0, errorAt);
    size_t begin = 0;
    for (;;) {
        const size_t end = readable.find(separator, begin);
        if (end == std::string::npos && failing) break;  // cut short by the error: dropped
        const std::string piece = readable.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!piece.empty()) {
            if (piece.size() > maxName) {
                const size_t shown = std::min(piece.size(), std::min(maxName + 1, CFileListReader::kShownBytes));
                expected.push_back({CFileListReader::Step::tooLong, piece.substr(0, shown), piece.size()});
            } else {
                expected.push_back({CFileListReader::Step::name, piece, piece.size()});
            }
        }
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    expected.push_back({failing ? CFileListReader::Step::failed : CFileListReader::Step::end, std::string(), 0});

    size_t at = 0;
    CFileListReader reader(
        [&](char* buffer, size_t room) -> long {
            if (at == errorAt && failing) {
                errno = EIO;
                return -1;
            }
            seed = seed * 1103515245u + 12345u;
            size_t n = 1 + (seed >> 16) % 300;
            if ((seed & 0x3000) == 0) n = room;  // now and then as much as there is room for
            n = std::min({n, room, errorAt - at});
            for (size_t i = 0; i < n; ++i) buffer[i] = list[at + i];
            at += n;
            return static_cast<long>(n);
        },
        separator, maxName);

    uint64_t count = 0;
    for (const Expected& e : expected) {
        std::string name = "left over";
        const CFileListReader::Step step = reader.Next(name);
        Check(step == e.step);
        if (step == CFileListReader::Step::name || step == CFileListReader::Step::tooLong) {
            ++count;
            Check(name == e.name);
            Check(reader.Count() == count);
            if (step == CFileListReader::Step::tooLong) Check(reader.TooLongBytes() == e.length);
        } else {
            Check(name.empty());
            if (step == CFileListReader::Step::failed) Check(reader.ReadError() == EIO);
        }
    }
    // Over is over.
    std::string name;
    Check(reader.Next(name) == expected.back().step);
    return 0;
}
