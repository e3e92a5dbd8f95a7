// The resource fork reader: the header, the map, the type list, each type's
// reference list and the name list, every offset and length checked against the
// fork before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MacResource {
    uint32_t type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    bool hasName = false;
    std::string name;       // Mac Roman, as stored
    size_t dataOffset = 0;  // the resource's first data byte in the fork
    size_t dataLength = 0;
};

struct ResourceFork {
    // False when the map cannot be read: `error` says why ("the resource map is
    // damaged: ..."), and no resource is listed.
    bool ok = false;
    std::string error;
    // Every resource whose data lies inside the fork, in map order.
    std::vector<MacResource> resources;
    // Resources passed over (data outside the fork) and names that could not be read.
    std::vector<std::string> warnings;
};

// The smallest fork with a map: the 16-byte header, and a map of its 28-byte header
// and the type count.
constexpr size_t kMinResourceForkBytes = 16 + 30;

ResourceFork ReadResourceFork(const uint8_t* data, size_t size);

// The resources of one type, by ascending ID.
std::vector<MacResource> ResourcesOfType(const ResourceFork& fork, uint32_t type);

// Whether a file's first bytes look like a resource fork of its own (a raw resource
// file), for files whose content decides: the header's data and map areas lie in
// order and inside `fileSize`, the data at 256 as every writer of them puts it, or
// the map begins with a copy of the header.
bool LooksLikeResourceFork(const uint8_t* data, size_t size, uint64_t fileSize);
