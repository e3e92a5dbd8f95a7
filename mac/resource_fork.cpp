/*
 * Turns the bytes of a resource fork into a flat list of resources, each given as an offset and
 * length into those bytes, so a caller must keep the fork to reach the data. The map's structure
 * is checked first, and damage there ends the read with an error and no resources. After that, bad
 * data costs only the one resource and adds a warning. The separate sniffing test goes by the
 * header and, at most, the map's copy of it, without parsing any list.
 */
#include "mac/resource_fork.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/byte_reader.h"
#include "mac/mac_text.h"

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kMapHeaderBytes = 28;  // header copy, next map, file ref, attributes, two offsets
constexpr size_t kTypeEntryBytes = 8;
constexpr size_t kReferenceBytes = 12;
constexpr uint16_t kNoName = 0xFFFF;

// Half-open, [begin, end): two areas overlap when each begins before the other ends, and areas
// that only touch do not.
struct Area {
    size_t begin;
    size_t end;
};

std::string Damaged(const std::string& why) { return "the resource map is damaged: " + why; }

// Opens each warning so that it names its resource, as in "PICT 128".
std::string ResourceLabel(uint32_t type, int16_t id) { return MacTypeText(type) + " " + std::to_string(id); }

}  // namespace

ResourceFork ReadResourceFork(const uint8_t* data, size_t size) {
    ResourceFork fork;
    ByteReader file(data, size);
    if (size < kHeaderBytes) {
        fork.error = Damaged("the fork has " + std::to_string(size) + " bytes, fewer than its 16-byte header");
        return fork;
    }
    const uint64_t dataStart = file.U32();
    const uint64_t mapStart = file.U32();
    const uint64_t dataLength = file.U32();
    const uint64_t mapLength = file.U32();
    // The fields are 32-bit values held in 64 bits, so the sum cannot wrap round and pass the
    // test. The smallest map is 28 header bytes and the 2-byte type count, 30 in all.
    if (mapStart + mapLength > size || mapLength < kMapHeaderBytes + 2) {
        fork.error = Damaged("the map (at " + std::to_string(mapStart) + ", " + std::to_string(mapLength) +
                             " bytes) lies outside the fork of " + std::to_string(size) + " bytes");
        return fork;
    }
    if (mapStart < kHeaderBytes) {
        fork.error = Damaged("the map (at " + std::to_string(mapStart) + ") overlaps the fork's header");
        return fork;
    }
    // Touching is allowed: data at 256 with 100 bytes ends at 356, where the map may begin. An
    // empty data area has no bytes to overlap, wherever it is said to start.
    if (dataLength > 0 && dataStart < mapStart + mapLength && mapStart < dataStart + dataLength) {
        fork.error = Damaged("the data area (at " + std::to_string(dataStart) + ", " + std::to_string(dataLength) +
                             " bytes) overlaps the map (at " + std::to_string(mapStart) + ")");
        return fork;
    }
    // Every resource's data must lie in the data area as well as in the fork; an
    // area that runs past the fork's end is cut at it, so that the resources inside
    // are still read.
    const size_t dataBegin = static_cast<size_t>(std::min<uint64_t>(dataStart, size));
    // With data at 256, a stated length of 1000 and a fork of 600 bytes, the area ends at 600
    // rather than 1256.
    const size_t dataEnd = static_cast<size_t>(std::min<uint64_t>(dataStart + dataLength, size));

    ByteReader map(data + mapStart, static_cast<size_t>(mapLength));
    // Passes over the header copy (16), next map (4), file reference (2) and attributes (2), which
    // leaves the two list offsets, both counted from the map's start.
    map.SeekTo(24);
    const size_t typeListOffset = map.U16();
    const size_t nameListOffset = map.U16();
    if (typeListOffset < kMapHeaderBytes || typeListOffset + 2 > mapLength) {
        fork.error = Damaged("the type list (at " + std::to_string(typeListOffset) + " in the map of " +
                             std::to_string(mapLength) + " bytes) lies outside the map or in its header");
        return fork;
    }
    map.SeekTo(typeListOffset);
    // Counts are stored less one; an empty map stores 0xFFFF.
    const size_t typeCount = static_cast<uint16_t>(map.U16() + 1);
    // A stored 2 means 3 types, so the list takes 2 + 3 * 8 = 26 bytes; a stored 0xFFFF wraps to 0
    // types and leaves just the count word.
    const Area typeList{typeListOffset, typeListOffset + 2 + typeCount * kTypeEntryBytes};
    if (typeList.end > mapLength) {
        fork.error = Damaged(std::to_string(typeCount) + " types do not fit in the map of " +
                             std::to_string(mapLength) + " bytes");
        return fork;
    }

    // The entries are gathered before any reference is read, because the lists must first be
    // checked against each other.
    struct TypeEntry {
        uint32_t type;
        size_t count;
        Area references;
    };
    std::vector<TypeEntry> types;
    types.reserve(typeCount);
    for (size_t t = 0; t < typeCount; ++t) {
        const uint32_t type = map.U32();
        const size_t count = static_cast<uint16_t>(map.U16() + 1);
        const size_t offset = map.U16();  // from the type list's start
        // The count word is part of the distance: after 3 types a list that follows directly has
        // offset 26, and with the type list at 28 it begins at 54 in the map.
        const size_t begin = typeListOffset + offset;
        const Area refs{begin, begin + count * kReferenceBytes};
        if (refs.end > mapLength) {
            fork.error = Damaged("the reference list of " + MacTypeText(type) + " (" + std::to_string(count) +
                                 " resources at " + std::to_string(begin) + ") runs past the map's end");
            return fork;
        }
        if (count > 0 && (refs.begin < typeList.end && refs.end > typeList.begin)) {
            fork.error = Damaged("the reference list of " + MacTypeText(type) + " overlaps the type list");
            return fork;
        }
        if (count > 0 && refs.begin < kMapHeaderBytes) {
            fork.error = Damaged("the reference list of " + MacTypeText(type) + " overlaps the map's header");
            return fork;
        }
        types.push_back(TypeEntry{type, count, refs});
    }
    // Reference lists that share bytes would list one resource under two types, or
    // (one list pointing into another) read the same entries again and again.
    std::vector<Area> lists;
    for (const TypeEntry& t : types)
        if (t.count > 0) lists.push_back(t.references);
    // Once sorted by start, comparing neighbours is enough, since if any two lists overlap then
    // some adjacent pair does. Only this copy is sorted; `types` keeps the map's order, which the
    // resources are then listed in.
    std::sort(lists.begin(), lists.end(), [](const Area& a, const Area& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < lists.size(); ++i) {
        if (lists[i].begin < lists[i - 1].end) {
            fork.error = Damaged("two reference lists overlap (at " + std::to_string(lists[i - 1].begin) + " and " +
                                 std::to_string(lists[i].begin) + ")");
            return fork;
        }
    }

    const bool nameListInside = nameListOffset <= mapLength;
    for (const TypeEntry& t : types) {
        map.SeekTo(t.references.begin);
        for (size_t r = 0; r < t.count; ++r) {
            MacResource resource;
            resource.type = t.type;
            resource.id = map.S16();
            const uint16_t nameOffset = map.U16();
            resource.attributes = map.U8();
            const size_t offset = (size_t{map.U8()} << 16) | map.U16();
            map.Skip(4);  // the handle, memory only
            const std::string label = ResourceLabel(resource.type, resource.id);
            if (nameOffset != kNoName) {
                const size_t at = nameListOffset + nameOffset;
                // A second reader over the map, so that jumping to the name does not move `map`
                // from its place in the reference list.
                ByteReader name(data + mapStart, static_cast<size_t>(mapLength));
                const size_t length = nameListInside && name.SeekTo(at) ? name.U8() : 0;
                if (name.Overrun() || !name.CanRead(length)) {
                    fork.warnings.push_back(label + ": its name lies past the end of the map, left out");
                } else {
                    resource.hasName = true;
                    resource.name.assign(reinterpret_cast<const char*>(name.Position()), length);
                }
            }
            // The offset counts from the data area's start and leads to a 4-byte length with the
            // data behind it: area 256 and offset 10 put the length at 266 and the first data byte
            // at 270.
            const uint64_t at = uint64_t{dataStart} + offset;
            if (at < dataBegin || at + 4 > dataEnd) {
                fork.warnings.push_back(label + ": its data lies outside the fork, skipped");
                continue;
            }
            ByteReader lengthWord(data + at, 4);
            const uint64_t length = lengthWord.U32();
            // The length is widened to 64 bits so that a huge stored value fails here instead of
            // wrapping. A length of zero passes, and the resource is listed as empty.
            if (at + 4 + length > dataEnd) {
                fork.warnings.push_back(label + ": its data (" + std::to_string(length) +
                                        " bytes) lies outside the fork, skipped");
                continue;
            }
            resource.dataOffset = static_cast<size_t>(at + 4);
            resource.dataLength = static_cast<size_t>(length);
            fork.resources.push_back(std::move(resource));
        }
    }
    // Set only once the whole map has passed; skipped resources do not clear it, so callers should
    // look at `warnings` too.
    fork.ok = true;
    return fork;
}

std::vector<MacResource> ResourcesOfType(const ResourceFork& fork, uint32_t type) {
    std::vector<MacResource> found;
    for (const MacResource& r : fork.resources)
        if (r.type == type) found.push_back(r);
    // IDs are signed, so negative ones come first. Resources that share an ID stay in map order.
    std::stable_sort(found.begin(), found.end(), [](const MacResource& a, const MacResource& b) { return a.id < b.id; });
    return found;
}

bool LooksLikeResourceFork(const uint8_t* data, size_t size, uint64_t fileSize) {
    // `size` is only what has been read so far, while `fileSize` is the whole file, so the map may
    // well lie past the bytes at hand.
    if (size < kHeaderBytes || fileSize < kMinResourceForkBytes) return false;
    ByteReader header(data, size);
    const uint64_t dataStart = header.U32();
    const uint64_t mapStart = header.U32();
    const uint64_t dataLength = header.U32();
    const uint64_t mapLength = header.U32();
    if (dataStart < kHeaderBytes || mapLength < kMapHeaderBytes + 2) return false;
    // A map's offsets are 16-bit: no real map comes near this.
    if (mapLength > (uint64_t{1} << 24)) return false;
    if (mapStart < dataStart + dataLength) return false;
    // Accepted without a look at the map, which may not be in the buffer. Any other data start
    // needs the header copy within these bytes, so a map that begins further on gives false.
    if (dataStart == 256) return true;
    // The map's header starts with a copy of the fork's.
    return mapStart + kHeaderBytes <= size && std::memcmp(data, data + mapStart, kHeaderBytes) == 0;
}
