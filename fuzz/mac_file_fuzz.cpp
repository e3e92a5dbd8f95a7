// The Mac container readers on arbitrary files: the first byte chooses the reader
// (0: the one the file's first bytes call for), the rest is the file. Every fork a
// reader hands back must lie inside the file (or its decoded bytes), and its
// resource map is read and its pictures scanned as the converter does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mac/mac_file.h"
#include "mac/mac_text.h"
#include "mac/resource_fork.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"

namespace {

bool Inside(const MacFork& fork, const uint8_t* begin, size_t size, const MacFile& file) {
    if (!fork.present) return true;
    const auto within = [&](const uint8_t* b, size_t n) { return fork.data >= b && fork.data + fork.size <= b + n; };
    return within(begin, size) || within(file.decoded.data(), file.decoded.size());
}

void ReadFork(const MacFork& fork) {
    if (!fork.present) return;
    const ResourceFork read = ReadResourceFork(fork.data, fork.size);
    if (!read.ok && read.error.rfind("the resource map is damaged: ", 0) != 0) std::abort();
    for (const MacResource& r : ResourcesOfType(read, kMacTypePict)) {
        if (r.dataOffset + r.dataLength > fork.size) std::abort();
        PictScan scan;
        ScanPict(fork.data + r.dataOffset, static_cast<int32_t>(r.dataLength), scan);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* file = data + 1;
    const size_t n = size - 1;
    static const MacContainer kinds[] = {MacContainer::kResourceFile, MacContainer::kMacBinary, MacContainer::kBinHex,
                                         MacContainer::kAppleSingle};
    const MacContainer container =
        data[0] % 5 == 0 ? SniffMacContainer(file, n, n) : kinds[(data[0] % 5) - 1];
    MacFile mac;
    std::string error;
    if (!ReadMacFile(file, n, container, mac, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!Inside(mac.dataFork, file, n, mac) || !Inside(mac.resourceFork, file, n, mac)) std::abort();
    MacTypeText(mac.type);
    MacRomanToUtf8(mac.name);
    ReadFork(mac.resourceFork);
    if (mac.dataFork.present && mac.dataFork.size < 0x7FFFFFFF) {
        PictScan scan;
        ScanPict(mac.dataFork.data, static_cast<int32_t>(mac.dataFork.size), scan);
    }
    return 0;
}
