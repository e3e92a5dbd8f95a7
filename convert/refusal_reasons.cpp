#include "convert/refusal_reasons.h"

#include <cstddef>
#include <string>

#include "pict/pict_scanner.h"
#include "platform/file.h"

namespace {

struct CauseName {
    const char* name;  // as the "FileExeption = " messages spell it
    int cause;
};

constexpr CauseName kCauseNames[] = {
    {"fileNotFound", CFileException::fileNotFound}, {"badPath", CFileException::badPath},
    {"accessDenied", CFileException::accessDenied}, {"hardIO", CFileException::hardIO},
    {"diskFull", CFileException::diskFull},         {"otherFileError", CFileException::genericException},
};

bool StartsWith(const std::string& text, const char* prefix, size_t& length) {
    length = std::char_traits<char>::length(prefix);
    return text.compare(0, length, prefix) == 0;
}

}  // namespace

std::string ScanCodeReason(int code) {
    switch (code) {
        case kScanShort: return "too short to be a PICT picture";
        case kScanNoHeaderOpcode: return "not a PICT picture";
        case kScanBadVersion: return "a PICT version this program does not read";
        case kScanReadShort: return "the file could not be read to its end";
        case kScanBadOpcode: return "holds no pixel map or QuickTime JPEG image";
        case kScanBadDepth: return "a colour depth other than 8, 16, 24 or 32 bits";
        case kScanBadSize: return "picture size zero or too large";
        case kScanCodecNotDecoded: return "compressed with a QuickTime codec this program does not decode";
        default: return std::string();
    }
}

std::string FileCauseReason(int cause) {
    switch (cause) {
        case CFileException::fileNotFound: return "the file or folder does not exist";
        case CFileException::badPath: return "the path is not valid";
        case CFileException::accessDenied: return "permission denied";
        case CFileException::hardIO: return "the device reported an input/output error";
        case CFileException::diskFull: return "the disk is full";
        default: return "the file could not be read or written";
    }
}

std::string ExplainMessage(const std::string& message) {
    size_t length = 0;
    if (StartsWith(message, "File Invalid ", length)) {
        size_t end = length;
        int code = 0;
        while (end < message.size() && end - length < 4 && message[end] >= '0' && message[end] <= '9') {
            code = code * 10 + (message[end] - '0');
            ++end;
        }
        const std::string reason = end > length ? ScanCodeReason(code) : std::string();
        if (reason.empty()) return message;
        return message.substr(0, end) + ": " + reason + message.substr(end);
    }
    if (StartsWith(message, "FileExeption = ", length)) {
        for (const CauseName& entry : kCauseNames) {
            const size_t nameLength = std::char_traits<char>::length(entry.name);
            if (message.compare(length, nameLength, entry.name) != 0) continue;
            const size_t end = length + nameLength;
            // The whole name only: a cause spelt longer is not this one.
            if (end < message.size() && message[end] != ' ') continue;
            return message.substr(0, end) + ": " + FileCauseReason(entry.cause) + message.substr(end);
        }
    }
    return message;
}
