#include "mac/binhex.h"

#include <cstring>
#include <string_view>

#include "base/byte_reader.h"
#include "base/limits.h"
#include "mac/mac_text.h"

namespace {

constexpr std::string_view kOpening = "(This file must be converted with BinHex";
constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr uint8_t kRunMarker = 0x90;
// A run stands for at most 255 bytes, and four characters give three bytes: no text
// can give more than this many bytes per character.
constexpr uint64_t kMostBytesPerChar = 255;

// The position just past the opening line's text, or npos.
size_t FindOpening(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t at = text.find(kOpening);
    return at == std::string_view::npos ? at : at + kOpening.size();
}

// The 6-bit characters and run-length coding, as a stream of bytes.
class BinHexBytes {
public:
    BinHexBytes(const uint8_t* text, size_t size) : m_text(text, size) {
        std::memset(m_value, 0xFF, sizeof m_value);
        for (int i = 0; kAlphabet[i] != 0; ++i) m_value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }

    // False at the end of the data (the closing colon, the end of the text, or a
    // character that is not of the code, which `bad` then names).
    bool Next(uint8_t& out) {
        if (m_repeat > 0) {
            --m_repeat;
            out = m_last;
            return true;
        }
        // A loop, not a call again, past runs of one: a text may hold millions in a row.
        for (;;) {
            uint8_t b = 0;
            if (!Raw(b)) return false;
            if (b != kRunMarker) {
                m_last = b;
                out = b;
                return true;
            }
            uint8_t count = 0;
            if (!Raw(count)) return false;
            if (count == 0) {  // a 0x90 of the data itself
                m_last = kRunMarker;
                out = kRunMarker;
                return true;
            }
            if (count == 1) continue;  // a run of one: nothing more
            m_repeat = count - 2;
            out = m_last;
            return true;
        }
    }

    bool Bad() const { return m_bad; }
    char BadChar() const { return m_badChar; }
    bool Closed() const { return m_closed; }

private:
    bool Raw(uint8_t& out) {
        while (m_bits < 8) {
            if (m_closed || m_bad) return false;
            const uint8_t c = m_text.U8();
            if (m_text.Overrun()) return false;
            if (c == ':') {
                m_closed = true;
                return false;
            }
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
            const uint8_t v = m_value[c];
            if (v == 0xFF) {
                m_bad = true;
                m_badChar = static_cast<char>(c);
                return false;
            }
            m_acc = (m_acc << 6) | v;
            m_bits += 6;
        }
        m_bits -= 8;
        out = static_cast<uint8_t>(m_acc >> m_bits);
        m_acc &= (1u << m_bits) - 1;
        return true;
    }

    ByteReader m_text;
    uint8_t m_value[256];
    uint32_t m_acc = 0;
    int m_bits = 0;
    uint8_t m_last = 0;
    int m_repeat = 0;
    bool m_closed = false;
    bool m_bad = false;
    char m_badChar = 0;
};

std::string WhyEnded(const BinHexBytes& in) {
    if (in.Bad()) {
        const char c = in.BadChar();
        if (c >= 0x21 && c < 0x7F) return std::string("a character not of the code ('") + c + "')";
        return "a character not of the code (byte " + std::to_string(static_cast<uint8_t>(c)) + ")";
    }
    return in.Closed() ? "the closing colon" : "the end of the file";
}

}  // namespace

bool SniffBinHex(const uint8_t* data, size_t size) { return FindOpening(data, size) != std::string_view::npos; }

bool ReadBinHex(const uint8_t* data, size_t size, MacFile& file, std::string& error, uint64_t mostForkBytes) {
    file = MacFile{};
    file.container = MacContainer::kBinHex;
    file.version = 4;
    size_t at = FindOpening(data, size);
    if (at == std::string_view::npos) {
        error = "not a BinHex file";
        return false;
    }
    // The data begins at the first colon at the start of a line after the opening one.
    while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
    while (at < size && data[at] != ':') ++at;
    if (at >= size) {
        error = "the BinHex data is missing (no colon after the opening line)";
        return false;
    }
    BinHexBytes in(data + at + 1, size - at - 1);
    const uint64_t mostBytes = uint64_t{size - at} * kMostBytesPerChar;

    // The header: name length, name, version, type, creator, flags, two lengths, CRC.
    std::vector<uint8_t> header;
    uint8_t b = 0;
    if (!in.Next(b)) {
        error = "the BinHex data ends at " + WhyEnded(in) + " before its header";
        return false;
    }
    header.push_back(b);
    const size_t headerLength = 1 + size_t{b} + 1 + 4 + 4 + 2 + 4 + 4;
    while (header.size() < headerLength + 2) {
        if (!in.Next(b)) {
            error = "the BinHex data ends at " + WhyEnded(in) + " inside its header";
            return false;
        }
        header.push_back(b);
    }
    ByteReader h(header.data(), header.size());
    const uint16_t headerCrc = MacCrc16(header.data(), headerLength);
    h.SeekTo(headerLength);
    if (h.U16() != headerCrc) {
        error = "the BinHex header's CRC does not match";
        return false;
    }
    h.SeekTo(0);
    const size_t nameLength = h.U8();
    file.name.assign(reinterpret_cast<const char*>(h.Position()), nameLength);
    h.Skip(nameLength + 1);
    file.hasFinderInfo = true;
    file.type = h.U32();
    file.creator = h.U32();
    h.Skip(2);
    const uint64_t dataLength = h.U32();
    const uint64_t resourceLength = h.U32();

    // The forks are decoded into one buffer, the data fork first; each is taken only
    // when the text can hold it, so a length no file gives allocates nothing.
    size_t forkStart[2] = {0, 0};
    bool forkGood[2] = {false, false};
    const uint64_t lengths[2] = {dataLength, resourceLength};
    const char* names[2] = {"data", "resource"};
    bool ended = false;
    for (int f = 0; f < 2 && !ended; ++f) {
        const uint64_t length = lengths[f];
        forkStart[f] = file.decoded.size();
        // One budget for both forks: each alone under the limit would still let one
        // small text decode to twice what any other container may hold.
        if (length > mostBytes || length > mostForkBytes - file.decoded.size()) {
            file.errors.push_back("the BinHex header gives the " + std::string(names[f]) + " fork " +
                                  std::to_string(length) + " bytes, more than the file can hold");
            ended = true;
            break;
        }
        uint64_t got = 0;
        while (got < length && in.Next(b)) {
            file.decoded.push_back(b);
            ++got;
        }
        uint8_t crcBytes[2] = {0, 0};
        const bool crcRead = got == length && in.Next(crcBytes[0]) && in.Next(crcBytes[1]);
        if (!crcRead) {
            file.errors.push_back("the BinHex data ends at " + WhyEnded(in) + " inside the " + names[f] +
                                  " fork (" + std::to_string(got) + " of " + std::to_string(length) + " bytes)");
            ended = true;
            break;
        }
        const uint16_t stored = static_cast<uint16_t>((crcBytes[0] << 8) | crcBytes[1]);
        const uint16_t computed =
            MacCrc16(file.decoded.data() + forkStart[f], static_cast<size_t>(length));
        if (stored != computed) {
            file.errors.push_back("the BinHex " + std::string(names[f]) + " fork's CRC does not match");
            continue;
        }
        forkGood[f] = true;
    }
    // Pointers are taken only once the buffer has stopped growing.
    if (forkGood[0] && dataLength > 0)
        file.dataFork = MacFork{true, file.decoded.data() + forkStart[0], static_cast<size_t>(dataLength)};
    if (forkGood[1] && resourceLength > 0)
        file.resourceFork = MacFork{true, file.decoded.data() + forkStart[1], static_cast<size_t>(resourceLength)};
    return true;
}
