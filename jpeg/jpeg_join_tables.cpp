#include "jpeg/jpeg_join_tables.h"

#include <cstring>

void BuildEncodeTable(const HuffLength* lengths, const HuffCode* codes, int codeCapacity, HuffEncodeTable& out) {
    std::memset(&out, 0, sizeof out);
    for (int length = 1; length <= 16; ++length) {
        const HuffLength& entry = lengths[length - 1];
        if (entry.minCode > entry.maxCode) continue;  // no code of this length
        const int end = entry.endIndex < codeCapacity ? entry.endIndex : codeCapacity;
        for (int i = entry.firstIndex; i < end; ++i) {
            const int symbol = codes[i].symbol & 0xFF;
            if (out.size[symbol] != 0) continue;
            out.size[symbol] = static_cast<uint8_t>(length);
            // A code list entry holds the code as ParseDht counted it; keep only the
            // bits its length covers so a damaged table cannot spill into others.
            out.code[symbol] = static_cast<uint16_t>(codes[i].code & ((1u << length) - 1));
        }
    }
}

void BuildEncodeTableFromSpec(const HuffSpec& spec, HuffEncodeTable& out) {
    std::memset(&out, 0, sizeof out);
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < spec.bits[length] && k < spec.count; ++i, ++k) {
            const int symbol = spec.values[k];
            if (out.size[symbol] == 0) {
                out.size[symbol] = static_cast<uint8_t>(length);
                out.code[symbol] = static_cast<uint16_t>(code);
            }
            ++code;
        }
        code <<= 1;
    }
}

void BuildOptimalSpec(const SymbolCounts& counts, HuffSpec& out) {
    // Annex K.2: repeatedly merge the two least frequent trees. Slot 256 is a symbol
    // that is never written: it takes the longest code, which would otherwise be all
    // 1-bits, and is dropped again below.
    constexpr int kSlots = 257;
    uint64_t freq[kSlots];
    int codeSize[kSlots];
    int others[kSlots];
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        freq[i] = counts.count[i];
        any = any || freq[i] != 0;
    }
    if (!any) freq[0] = 1;
    freq[256] = 1;
    for (int i = 0; i < kSlots; ++i) {
        codeSize[i] = 0;
        others[i] = -1;
    }
    for (;;) {
        // c1: the least frequency, the larger symbol on ties; c2: the next least.
        int c1 = -1;
        int c2 = -1;
        for (int i = 0; i < kSlots; ++i) {
            if (freq[i] != 0 && (c1 < 0 || freq[i] <= freq[c1])) c1 = i;
        }
        for (int i = 0; i < kSlots; ++i) {
            if (freq[i] != 0 && i != c1 && (c2 < 0 || freq[i] <= freq[c2])) c2 = i;
        }
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codeSize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codeSize[c1];
        }
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codeSize[c2];
        }
    }
    // A tree of 257 leaves is at most 256 deep.
    int bits[kSlots + 1] = {};
    for (int i = 0; i < kSlots; ++i) {
        if (codeSize[i] != 0) ++bits[codeSize[i]];
    }
    // Annex K.3: move codes longer than 16 bits up, two at a time, replacing one
    // shorter leaf by a node.
    for (int i = kSlots; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // Drop the reserved symbol's code: the last code of the longest length.
    int longest = 16;
    while (longest > 0 && bits[longest] == 0) --longest;
    if (longest > 0) --bits[longest];

    std::memset(&out, 0, sizeof out);
    for (int length = 1; length <= 16; ++length) out.bits[length] = static_cast<uint8_t>(bits[length]);
    // Symbols in order of code size, then of value (K.2, Figure K.4).
    int k = 0;
    for (int size = 1; size < kSlots + 1; ++size) {
        for (int symbol = 0; symbol < 256; ++symbol) {
            if (codeSize[symbol] == size && k < 256) out.values[k++] = static_cast<uint8_t>(symbol);
        }
    }
    out.count = k;
}

bool TableCoversCounts(const HuffEncodeTable& table, const SymbolCounts& counts) {
    for (int i = 0; i < 256; ++i) {
        if (counts.count[i] != 0 && table.size[i] == 0) return false;
    }
    return true;
}

size_t WriteDhtTable(int tableClass, int tableNumber, const HuffSpec& spec, uint8_t* out) {
    size_t n = 0;
    out[n++] = static_cast<uint8_t>(((tableClass & 1) << 4) | (tableNumber & 3));
    for (int length = 1; length <= 16; ++length) out[n++] = spec.bits[length];
    for (int i = 0; i < spec.count; ++i) out[n++] = spec.values[i];
    return n;
}
