// The joiner's bit writer: codes and magnitude bits gathered in a 64-bit word,
// written out as bytes with a 0x00 after every 0xFF, through a small buffer of its
// own into the output file. Internal to jpeg/.
//
// The record keeps the writer's state between uses (outBitBuffer, outBitCount: the
// bits that do not make a byte yet); a JpegBitWriter takes it over for a run of
// writes and hands it back with WriteBack, after which every whole byte is in the
// file. Nothing reaches the file in any other order than the record's PutBits would
// write it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jpeg/band_decoder.h"

class JpegBitWriter {
public:
    explicit JpegBitWriter(JpegBandDecoder& d)
        : m_file(d.outFile), m_acc(d.outBitCount == 0 ? 0 : d.outBitBuffer >> (32 - d.outBitCount)),
          m_count(d.outBitCount) {}
    // Into memory instead of the record's file: the bytes are appended to `memory`
    // (for a band written on a thread of its own, joined into the file later).
    JpegBitWriter(JpegBandDecoder& d, std::vector<uint8_t>* memory) : JpegBitWriter(d) {
        if (memory != nullptr) {
            m_file = nullptr;
            m_memory = memory;
        }
    }

    // The low `count` bits of value (at most 16; 0 writes nothing), first bit highest.
    void Put(uint32_t value, int count) {
        Pending p = TakePending();
        Put(p, value, count);
        GivePending(p);
    }

    // value of exactly `count` (1-31) bits, none above them set.
    void PutUpTo31(uint32_t value, int count) {
        Pending p{m_acc, m_count};
        PutUpTo31(p, value, count);
        m_acc = p.acc;
        m_count = p.count;
    }

    // The pending bits, for a loop that keeps them in a local of its own (in
    // registers, which the writer's own fields, beside a byte buffer, cannot be):
    // taken with TakePending, written to with PutUpTo31(p, ...), handed back with
    // GivePending before any other use of the writer.
    struct Pending {
        uint64_t acc;
        int count;
    };
    Pending TakePending() const { return Pending{m_acc, m_count}; }
    void GivePending(const Pending& p) {
        m_acc = p.acc;
        m_count = p.count;
    }
    void Put(Pending& p, uint32_t value, int count) {
        if (count <= 0) return;
        if (count > 16) count = 16;
        PutUpTo31(p, value & ((1u << count) - 1), count);
    }
    void PutUpTo31(Pending& p, uint32_t value, int count) {
        if (p.count > 32) {
            p.count -= 32;
            EmitFourBytes(static_cast<uint32_t>(p.acc >> p.count));
            p.acc &= (uint64_t{1} << p.count) - 1;
        }
        p.acc = (p.acc << count) | value;
        p.count += count;
    }

    // Completes the last byte with 1-bits; bits that still do not make a byte (none
    // were pending) are dropped.
    void CompleteByte() {
        Put(0x7F, 7);
        EmitWholeBytes();  // at most 7 bits stay, and are dropped
        m_count = 0;
        m_acc = 0;
    }

    // A marker (FF, code) after the bytes written so far; no bits may be pending
    // (CompleteByte first).
    void PutMarker(uint8_t code) {
        if (m_size + 2 > sizeof m_out) WriteOut();
        m_out[m_size++] = 0xFF;
        m_out[m_size++] = code;
    }
    // Writes every whole byte to the file (the pending bits stay).
    void Flush();

    // Flushes and returns the pending bits to the record.
    void WriteBack(JpegBandDecoder& d);

private:
    void EmitWholeBytes() {
        while (m_count >= 8) {
            m_count -= 8;
            const uint8_t byte = static_cast<uint8_t>(m_acc >> m_count);
            if (m_size + 2 > sizeof m_out) WriteOut();
            m_out[m_size++] = byte;
            if (byte == 0xFF) m_out[m_size++] = 0x00;
        }
        m_acc &= (uint64_t{1} << m_count) - 1;
    }

    // The oldest 32 of more than 32 pending bits as four bytes: stored at once where
    // none of them is 0xFF, byte by byte with their stuffing otherwise.
    void EmitFourBytes(uint32_t word) {
        if (m_size + 8 > sizeof m_out) WriteOut();
        const uint32_t t = ~word;
        if (((t - 0x01010101u) & ~t & 0x80808080u) == 0) {
            const uint32_t bigEndian = std::endian::native == std::endian::little ? __builtin_bswap32(word) : word;
            std::memcpy(m_out + m_size, &bigEndian, 4);
            m_size += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            const uint8_t byte = static_cast<uint8_t>(word >> shift);
            m_out[m_size++] = byte;
            if (byte == 0xFF) m_out[m_size++] = 0x00;
        }
    }

    void WriteOut();  // the buffer into the file

    CFile* m_file;   // nullptr: nothing is written, unless to memory
    std::vector<uint8_t>* m_memory = nullptr;
    uint64_t m_acc;  // the low m_count bits are pending, first bit highest
    int m_count;
    size_t m_size = 0;
    uint8_t m_out[4096];
};
