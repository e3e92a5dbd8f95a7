// Huffman tables on the writing side of the band joiner: the code of every symbol
// of an output table, taken either from a table the decoder built from a DHT
// segment or from a table made to measure from symbol counts (T.81 Annex K.2,
// codes limited to 16 bits as in K.3), and the DHT segment that declares it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/band_decoder.h"

// Symbol -> code. size 0 marks a symbol the table cannot write.
struct HuffEncodeTable {
    uint16_t code[256];
    uint8_t size[256];
};

// The DHT form of a table: bits[L] codes of length L (L = 1..16, bits[0] unused),
// then the symbols in code order.
struct HuffSpec {
    uint8_t bits[17];
    uint8_t values[256];
    int count;  // symbols in values
};

// Symbol counts of one output table; the slot past 255 is not a symbol.
struct SymbolCounts {
    uint64_t count[256];
};

// From the decoder's length table and code list (as ParseDht built them). Entries
// outside the list's capacity are not looked at; where a symbol has several codes
// the first in the list (the shortest) is kept.
void BuildEncodeTable(const HuffLength* lengths, const HuffCode* codes, int codeCapacity, HuffEncodeTable& out);

// The canonical codes of a DHT table.
void BuildEncodeTableFromSpec(const HuffSpec& spec, HuffEncodeTable& out);

// Optimal code lengths for the counted symbols (Annex K.2), no code longer than 16
// bits (K.3) and no code of all 1-bits, the padding pattern. Symbols with a count of
// 0 get no code. A table with no counted symbol at all gets symbol 0 alone, so every
// declared table is well formed.
void BuildOptimalSpec(const SymbolCounts& counts, HuffSpec& out);

// True when every counted symbol has a code in the table.
bool TableCoversCounts(const HuffEncodeTable& table, const SymbolCounts& counts);

// Writes one table (class 0 DC / 1 AC, number 0-3) of a DHT segment body into out
// (17 + spec.count bytes); returns the bytes written.
size_t WriteDhtTable(int tableClass, int tableNumber, const HuffSpec& spec, uint8_t* out);
