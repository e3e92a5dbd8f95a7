/*
 * Builds Mac container files in memory as big-endian byte vectors, so that tests can feed them to
 * readers. Small put and set helpers append or patch fields, and the writers lay out headers,
 * forks and checksums on top of them. WriteResourceFork makes a fork that can go into
 * TestMacFile::resourceFork, which the MacBinary, BinHex and AppleSingle writers then wrap.
 * MacBinary and BinHex share Crc16Xmodem, while LayoutOf reads back the offsets of a finished
 * fork. Sizes and offsets are cast to their field widths without checks, so inputs have to fit.
 */
#include "tests/support/mac_writer.h"

#include <cstring>

namespace testsupport {

namespace {

void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
// Overwrites bytes that already exist, unlike the Put helpers, which append; at + 3 must lie
// inside b.
void Set32(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}
// Writes exactly four bytes: a shorter code is filled with spaces and a longer one is cut.
void PutCode(Bytes& b, const std::string& code) {
    for (size_t i = 0; i < 4; ++i) b.push_back(i < code.size() ? static_cast<uint8_t>(code[i]) : ' ');
}
uint32_t Get32(const Bytes& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

}  // namespace

uint16_t Crc16Xmodem(const uint8_t* data, size_t size) {
    // Bit by bit, most significant first: the remainder of data * x^16 modulo 0x11021.
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            // The data bit is compared with the bit about to leave the register, so no 16 zero
            // bits need to be fed at the end. The single byte 0x01 gives 0x1021.
            const uint32_t in = (data[i] >> bit) & 1u;
            const uint32_t top = (crc >> 15) & 1u;
            crc = ((crc << 1) & 0xFFFF);
            if ((top ^ in) != 0) crc ^= 0x1021;
        }
    }
    return static_cast<uint16_t>(crc);
}

Bytes WriteResourceFork(const std::vector<TestResource>& resources) {
    Bytes fork(256, 0);
    std::vector<uint32_t> offsets;
    for (const TestResource& r : resources) {
        // Offsets count from the end of the 256-byte header area and point at the length field.
        // After a first resource of 10 bytes, at 0, the second is at 14.
        offsets.push_back(static_cast<uint32_t>(fork.size() - 256));
        Put32(fork, static_cast<uint32_t>(r.data.size()));
        fork.insert(fork.end(), r.data.begin(), r.data.end());
    }
    const uint32_t dataLength = static_cast<uint32_t>(fork.size() - 256);
    const size_t mapStart = fork.size();

    // Types in order of first appearance.
    std::vector<std::string> types;
    for (const TestResource& r : resources) {
        bool known = false;
        for (const std::string& t : types) known = known || t == r.type;
        if (!known) types.push_back(r.type);
    }
    Bytes map(16, 0);                // header copy, filled below
    Put32(map, 0);                   // next map
    Put16(map, 0);                   // file reference
    Put16(map, 0);                   // attributes
    Put16(map, 28);                  // type list offset
    Put16(map, 0);                   // name list offset, filled below
    // Counts in the map are stored less one, so an empty resource list gives 0xFFFF here.
    Put16(map, static_cast<uint32_t>(types.size() - 1) & 0xFFFF);
    const size_t typeListStart = 28;
    // The lists start after the 2-byte count and 8 bytes per type, and each reference takes 12
    // bytes. With two types the first list is at 18; if it has three references, the second is at
    // 18 + 36 = 54.
    size_t refOffset = 2 + 8 * types.size();  // from the type list
    Bytes refs;
    Bytes names;
    for (const std::string& t : types) {
        size_t count = 0;
        for (const TestResource& r : resources) count += r.type == t;
        PutCode(map, t);
        Put16(map, static_cast<uint32_t>(count - 1));
        Put16(map, static_cast<uint32_t>(refOffset));
        refOffset += 12 * count;
        // Goes through all resources again for each type, which keeps its references together as
        // refOffset assumes. The index i also finds the resource's data offset.
        for (size_t i = 0; i < resources.size(); ++i) {
            const TestResource& r = resources[i];
            if (r.type != t) continue;
            Put16(refs, static_cast<uint16_t>(r.id));
            if (r.hasName) {
                // Taken before the name is appended, so it points at the length byte. That byte
                // limits a name to 255 bytes.
                Put16(refs, static_cast<uint32_t>(names.size()));
                names.push_back(static_cast<uint8_t>(r.name.size()));
                names.insert(names.end(), r.name.begin(), r.name.end());
            } else {
                // Marks a resource without a name, as opposed to one whose name is empty.
                Put16(refs, 0xFFFF);
            }
            refs.push_back(0);  // attributes
            // The data offset has three bytes, one here and two below, so resource data must start
            // below 16 MB.
            refs.push_back(static_cast<uint8_t>(offsets[i] >> 16));
            Put16(refs, offsets[i] & 0xFFFF);
            Put32(refs, 0);
        }
    }
    map.insert(map.end(), refs.begin(), refs.end());
    const size_t nameList = map.size();
    // Known only once all the reference lists are in place, so the field left at zero above is
    // patched now.
    map[26] = static_cast<uint8_t>(nameList >> 8);
    map[27] = static_cast<uint8_t>(nameList);
    map.insert(map.end(), names.begin(), names.end());
    (void)typeListStart;

    Bytes header;
    Put32(header, 256);
    Put32(header, static_cast<uint32_t>(mapStart));
    Put32(header, dataLength);
    Put32(header, static_cast<uint32_t>(map.size()));
    // The map's size is final only here. The same 16 bytes open both the fork and the map.
    std::memcpy(fork.data(), header.data(), 16);
    std::memcpy(map.data(), header.data(), 16);
    fork.insert(fork.end(), map.begin(), map.end());
    return fork;
}

// Follows the offsets stored in the fork itself. It checks no bounds and needs at least one type,
// because the first reference list is found through the first type entry.
ResourceForkLayout LayoutOf(const Bytes& fork) {
    ResourceForkLayout l;
    l.mapStart = Get32(fork, 4);
    l.typeList = l.mapStart + Get16(fork, l.mapStart + 24);
    // Skips the 2-byte type count, then the 4-byte code and 2-byte count of the first entry.
    l.firstRefList = l.typeList + Get16(fork, l.typeList + 2 + 6);
    l.nameList = l.mapStart + Get16(fork, l.mapStart + 26);
    return l;
}

Bytes WriteMacBinary(const TestMacFile& file, int version) {
    Bytes h(128, 0);
    h[1] = static_cast<uint8_t>(file.name.size());
    // The name field runs from byte 2 to byte 64, so names may have at most 63 bytes.
    std::memcpy(h.data() + 2, file.name.data(), file.name.size());
    for (size_t i = 0; i < 4; ++i) {
        // Nothing is padded here as PutCode does, so both codes must have four characters.
        h[65 + i] = static_cast<uint8_t>(file.type[i]);
        h[69 + i] = static_cast<uint8_t>(file.creator[i]);
    }
    Set32(h, 83, static_cast<uint32_t>(file.dataFork.size()));
    Set32(h, 87, static_cast<uint32_t>(file.resourceFork.size()));
    Set32(h, 91, 0xB5000000u);  // dates
    Set32(h, 95, 0xB5000000u);
    if (version >= 2) {
        if (version == 3) {
            h[102] = 'm';
            h[103] = 'B';
            h[104] = 'I';
            h[105] = 'N';
        }
        h[122] = version == 3 ? 130 : 129;
        h[123] = 129;
        // Covers bytes 0 to 123, so every field before it must already be set. Version 1 leaves
        // this area zero.
        const uint16_t crc = Crc16Xmodem(h.data(), 124);
        h[124] = static_cast<uint8_t>(crc >> 8);
        h[125] = static_cast<uint8_t>(crc);
    }
    Bytes out = h;
    // Pads the whole output, which works because the header itself is 128 bytes. A fork of 130
    // bytes takes 256, and an empty one adds nothing.
    auto addPadded = [&](const Bytes& fork) {
        out.insert(out.end(), fork.begin(), fork.end());
        while (out.size() % 128 != 0) out.push_back(0);
    };
    addPadded(file.dataFork);
    addPadded(file.resourceFork);
    return out;
}

std::string BinHexCharacters(const Bytes& bytes) {
    static const char alphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string chars;
    chars.reserve(bytes.size() * 4 / 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (const uint8_t b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            // Only the low bits of acc are still pending; the mask drops those already written.
            // Three bytes give four characters.
            chars += alphabet[(acc >> bits) & 0x3F];
        }
    }
    // Left-over bits move to the top of the last character: the byte 0x01 gives index 0, then its
    // last two bits, 01, become 010000, index 16.
    if (bits > 0) chars += alphabet[(acc << (6 - bits)) & 0x3F];
    return chars;
}

std::string WriteBinHex(const TestMacFile& file) {
    Bytes plain;
    // Covers everything from the given position to the end. The start is taken anew after each
    // CRC, so no checksum includes the one before it.
    auto addCrc = [&](size_t from) {
        const uint16_t crc = Crc16Xmodem(plain.data() + from, plain.size() - from);
        Put16(plain, crc);
    };
    plain.push_back(static_cast<uint8_t>(file.name.size()));
    plain.insert(plain.end(), file.name.begin(), file.name.end());
    plain.push_back(0);
    PutCode(plain, file.type);
    PutCode(plain, file.creator);
    Put16(plain, 0);
    Put32(plain, static_cast<uint32_t>(file.dataFork.size()));
    Put32(plain, static_cast<uint32_t>(file.resourceFork.size()));
    addCrc(0);
    size_t from = plain.size();
    plain.insert(plain.end(), file.dataFork.begin(), file.dataFork.end());
    addCrc(from);
    from = plain.size();
    plain.insert(plain.end(), file.resourceFork.begin(), file.resourceFork.end());
    addCrc(from);

    // Run-length coding: a byte repeated 3 to 255 times is the byte, 0x90, the count;
    // 0x90 itself is 0x90 0x00.
    Bytes coded;
    for (size_t i = 0; i < plain.size();) {
        const uint8_t b = plain[i];
        size_t run = 1;
        while (i + run < plain.size() && plain[i + run] == b && run < 255) ++run;
        if (b == 0x90) {
            // The marker is always escaped, and a run count may follow the escape: five 0x90 bytes
            // become 90 00 90 05, two become 90 00 90 00.
            coded.push_back(0x90);
            coded.push_back(0x00);
            if (run >= 3) {
                coded.push_back(0x90);
                coded.push_back(static_cast<uint8_t>(run));
            } else {
                run = 1;
            }
        } else if (run >= 3) {
            // Five bytes 0x41 become 41 90 05. The count includes the byte already written, and a
            // run of 300 is split into 255 and 45.
            coded.push_back(b);
            coded.push_back(0x90);
            coded.push_back(static_cast<uint8_t>(run));
        } else {
            coded.push_back(b);
            // A pair is no shorter as a run, so only one byte is consumed and the next pass
            // handles its twin.
            run = 1;
        }
        i += run;
    }

    std::string text = "(This file must be converted with BinHex 4.0)\n";
    // The colons mark the start and end of the data and count towards the 64 characters of a line.
    std::string body = ":" + BinHexCharacters(coded) + ":";
    for (size_t i = 0; i < body.size(); i += 64) text += body.substr(i, 64) + "\n";
    return text;
}

Bytes WriteAppleSingle(const TestMacFile& file, bool appleDouble, int version) {
    struct Entry {
        uint32_t id;
        Bytes bytes;
    };
    std::vector<Entry> entries;
    if (!appleDouble) entries.push_back({1, file.dataFork});
    Bytes name(file.name.begin(), file.name.end());
    entries.push_back({3, name});
    Bytes finder;
    PutCode(finder, file.type);
    PutCode(finder, file.creator);
    // The Finder entry has a fixed 32 bytes; all after the two codes stays zero.
    finder.resize(32, 0);
    entries.push_back({9, finder});
    entries.push_back({2, file.resourceFork});

    Bytes out;
    Put32(out, appleDouble ? 0x00051607 : 0x00051600);
    Put32(out, version == 1 ? 0x00010000 : 0x00020000);
    const char* home = version == 1 ? "Macintosh       " : "";
    for (int i = 0; i < 16; ++i) out.push_back(version == 1 ? static_cast<uint8_t>(home[i]) : 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    // The fixed header is 4 + 4 + 16 + 2 = 26 bytes and each descriptor 12, so data starts at 74
    // with four entries and at 62 with three. Offsets count from the start of the file.
    uint32_t offset = static_cast<uint32_t>(26 + 12 * entries.size());
    for (const Entry& e : entries) {
        Put32(out, e.id);
        Put32(out, offset);
        Put32(out, static_cast<uint32_t>(e.bytes.size()));
        offset += static_cast<uint32_t>(e.bytes.size());
    }
    // Must keep the order of the descriptors, whose offsets were added up in that order.
    for (const Entry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

}  // namespace testsupport
