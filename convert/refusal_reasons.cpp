#include "convert/refusal_reasons.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "mac/mac_file.h"
#include "mac/macbinary.h"
#include "pict/pict_scanner.h"
#include "platform/file.h"

namespace {

constexpr const char* kGeneralCauseReason = "the file could not be read or written";

// The general entry last: it also stands for the causes not listed.
constexpr FileCauseText kFileCauseTexts[] = {
    {FileCause::fileNotFound, "fileNotFound", "the file or folder does not exist", "The file could not be found."},
    {FileCause::badPath, "badPath", "the path is not valid", "The path is not valid."},
    {FileCause::accessDenied, "accessDenied", "permission denied", "Access to the file was denied."},
    {FileCause::hardIO, "hardIO", "the device reported an input/output error",
     "The device reported an input/output error."},
    {FileCause::diskFull, "diskFull", "the disk is full", "There is not enough space on the disk."},
    {FileCause::genericException, "otherFileError", kGeneralCauseReason, nullptr},
};

bool StartsWith(const std::string& text, const char* prefix, size_t& length) {
    length = std::char_traits<char>::length(prefix);
    return text.compare(0, length, prefix) == 0;
}

}  // namespace

std::string ScanCodeReason(ScanResult code) {
    switch (code) {
        case kScanOk: return std::string();
        case kScanShort: return "too short to be a PICT picture (no picture header, and under 552 bytes)";
        case kScanNoHeaderOpcode: return "not a PICT picture (no picture header at byte 10 or 522)";
        case kScanBadVersion: return "not a PICT picture (its header's version is none PICT has)";
        case kScanReadShort: return "the file could not be read to its end";
        case kScanBadOpcode: return "draws nothing (no bitmap, QuickTime image, line, shape or text, or its data ends before any)";
        case kScanBadDepth: return "a pixel depth no PICT bitmap has (not 1, 2, 4, 8, 16 or 32 bits)";
        case kScanBadSize: return "picture size zero, or too large to build";
        case kScanCodecNotDecoded: return "compressed with a QuickTime codec this program does not decode";
    }
    return std::string();
}

const FileCauseText& FileCauseTextOf(FileCause cause) {
    for (const FileCauseText& entry : kFileCauseTexts)
        if (entry.cause == cause) return entry;
    return kFileCauseTexts[std::size(kFileCauseTexts) - 1];
}

std::string FileExceptionMessage(FileCause cause) {
    return std::string("FileExeption = ") + FileCauseTextOf(cause).name;
}

std::string FileCauseReason(FileCause cause) { return FileCauseTextOf(cause).reason; }

std::string ExplainMessage(const std::string& message) {
    size_t length = 0;
    if (StartsWith(message, "File Invalid ", length)) {
        size_t end = length;
        int number = 0;
        while (end < message.size() && end - length < 4 && message[end] >= '0' && message[end] <= '9') {
            number = number * 10 + (message[end] - '0');
            ++end;
        }
        ScanResult code = kScanOk;
        if (end > length && !ScanResultOfNumber(number, code)) code = kScanOk;
        // A message that gives its reason already keeps it.
        if (end < message.size() && message[end] == ':') return message;
        const std::string reason = ScanCodeReason(code);
        if (reason.empty()) return message;
        return message.substr(0, end) + ": " + reason + message.substr(end);
    }
    if (StartsWith(message, "FileExeption = ", length)) {
        for (const FileCauseText& entry : kFileCauseTexts) {
            const size_t nameLength = std::char_traits<char>::length(entry.name);
            if (message.compare(length, nameLength, entry.name) != 0) continue;
            const size_t end = length + nameLength;
            // The whole name only: a cause spelt longer is not this one.
            if (end < message.size() && message[end] != ' ') continue;
            return message.substr(0, end) + ": " + entry.reason + message.substr(end);
        }
    }
    return message;
}

namespace {

bool StartsWithBytes(const uint8_t* data, size_t size, std::initializer_list<uint8_t> magic) {
    if (size < magic.size()) return false;
    size_t i = 0;
    for (const uint8_t b : magic)
        if (data[i++] != b) return false;
    return true;
}

// Text: nothing but printable ASCII, line breaks and tabs, and valid UTF-8 sequences
// (any of the first bytes read; a sequence cut at the end of them counts).
bool LooksLikeText(const uint8_t* data, size_t size) {
    if (size == 0) return false;
    for (size_t i = 0; i < size;) {
        const uint8_t b = data[i];
        if (b == '\n' || b == '\r' || b == '\t' || b == '\f' || (b >= 0x20 && b < 0x7F)) {
            ++i;
            continue;
        }
        const size_t follow = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        if (follow == 0) return false;
        for (size_t k = 1; k <= follow; ++k) {
            if (i + k >= size) return true;
            if ((data[i + k] & 0xC0) != 0x80) return false;
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace

std::string DescribeContent(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return "an empty file";
    size = std::min(size, kContentBytesLooked);
    if (StartsWithBytes(data, size, {0xFF, 0xD8, 0xFF})) return "a JPEG file";
    if (StartsWithBytes(data, size, {0x89, 'P', 'N', 'G'})) return "a PNG file";
    if (StartsWithBytes(data, size, {'G', 'I', 'F', '8'})) return "a GIF file";
    if (StartsWithBytes(data, size, {'I', 'I', 42, 0}) || StartsWithBytes(data, size, {'M', 'M', 0, 42}))
        return "a TIFF file";
    if (StartsWithBytes(data, size, {'%', 'P', 'D', 'F'})) return "a PDF document";
    if (StartsWithBytes(data, size, {'P', 'K', 3, 4})) return "a ZIP archive";
    if (size >= 54 && StartsWithBytes(data, size, {'B', 'M'}) && data[14] == 40) return "a BMP file";
    // A MacBinary header whose data fork is no picture (the container reader found no
    // PICT resource either, or the file would not be here).
    if (SniffMacBinary(data, size) != MacBinaryHeader::kNotMacBinary)
        return "a MacBinary file without a picture in its data fork";
    if (LooksLikeText(data, size)) return "a text file";
    return std::string();
}

std::string RefusalMessage(ScanResult code, const uint8_t* data, size_t size, int32_t width, int32_t height,
                           int64_t maxPixels, const std::string& limitName) {
    if (code == kScanBadSize && width > 0 && height > 0 && int64_t{width} * height > maxPixels) {
        return "larger than " + limitName + " (" + std::to_string(width) + " \xC3\x97 " + std::to_string(height) +
               " pixels)";
    }
    std::string reason;
    if (code == kScanShort || code == kScanNoHeaderOpcode || code == kScanBadVersion)
        reason = DescribeContent(data, size);
    if (reason.empty()) reason = ScanCodeReason(code);
    const std::string message = "File Invalid " + std::to_string(UserNumber(code));
    return reason.empty() ? message : message + ": " + reason;
}
