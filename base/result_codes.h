// The results of each layer as types of their own, and the one table from them to
// the numbers users see: "File Invalid N", the conversion's result codes (the C
// library's detail, the walk's stop), the command line's exit statuses.
//
// Inside the program a result is one of these enumerations and nothing else: no
// int that means a scanner code here and a file error there, no length that is -1
// when something failed. The numbers are the ones people have in scripts, logs and
// the manual, so they are written down once, below, and every message and status
// that shows one goes through UserNumber.
#pragma once

#include <cstdint>

// What the scanner says of a file, in the order its checks run.
enum class ScanResult : uint8_t {
    kScanOk,
    kScanShort,           // no picture start found, and fewer than 552 bytes
    kScanNoHeaderOpcode,  // no picture start found: bytes 526-527 are not 0C 00
    kScanBadVersion,      // no picture start found: header version not FFFF, FFFE, 0000, 0001, 0002
    kScanReadShort,       // the whole-file read came back short
    kScanBadOpcode,       // the walk found nothing drawn (also: it ran off the data first)
    kScanBadDepth,        // a depth no decoder here reads
    // Our addition after the historic codes: width or height not positive, or a
    // picture larger than the size limit. Refused before anything is allocated for
    // the image.
    kScanBadSize,
    // A compressed picture whose QuickTime codec is not decoded here and that draws
    // nothing else: refused, never written as an empty picture.
    kScanCodecNotDecoded,
};

// What decoding one QuickTime image of another codec than JPEG says. Never shown as
// a number: its caller draws the record's fallback, or refuses the picture.
enum class QuickTimeDecodeResult : uint8_t {
    kQtDecoded,
    kQtCodecNotSupported,  // a codec we do not decode (the message names it)
    kQtDataDamaged,        // the data does not form an image of the described size
    kQtTooLarge,           // the described size is refused before allocating
};

// What the JPEG header walk, the band decoder and the band joiner say of a band.
// These never reach a user (a band that fails leaves its rows as they were); their
// numbers exist only so that the frozen reference decoder, which returns them as
// plain ints, can be compared with.
enum class JpegResult : uint8_t {
    kJpegOk,
    kJpegRefused,        // no scan header (EOI or end of data first); the band is not decoded
    kJpegBadLayout,      // component count / sampling not supported
    kJpegTablesMissing,  // the tables-seen flags fall short, or no frame header
};

// What joining a picture's bands into one JPEG stream made of them.
enum class JoinResult : uint8_t {
    kJoinOk,
    // The bands cannot be joined without decoding (different quantisation tables,
    // width or components, or a band other than the last whose height is not a whole
    // number of MCU rows): they were written back to back as stored instead, as
    // "multi" does.
    kJoinWroteMulti,
};

// Why a file could not be opened, read, created or written.
enum class FileCause : uint8_t {
    none,
    genericException,  // anything the others do not name
    fileNotFound,
    badPath,
    accessDenied,
    hardIO,
    diskFull,
};

// What the per-file conversion made of one input. The refusals of the scanner pass
// through as kConvertScan*, with the scanner's own numbers.
enum class ConvertResult : uint8_t {
    kConvertOk,  // scanned (whether or not an output was written)
    // File errors: they stop the walk (unless the run goes on after input errors and
    // the error was the input's).
    kConvertFileNotFound,
    kConvertBadPath,
    kConvertDiskFull,
    kConvertHardIO,
    kConvertAccessDenied,
    kConvertOtherFileError,
    kConvertOutOfMemory,
    // The scanner refused the file.
    kConvertScanShort,
    kConvertScanNoHeaderOpcode,
    kConvertScanBadVersion,
    kConvertScanReadShort,
    kConvertScanBadOpcode,
    kConvertScanBadDepth,
    kConvertScanBadSize,
    kConvertScanCodecNotDecoded,
    // The output name was already written by an earlier file of the same run.
    kConvertDuplicateOutput,
    // A compressed picture none of whose bands holds data the band decoder reads:
    // nothing is written, an earlier output of that name is kept.
    kConvertNoPictureData,
    // A part of a Mac file could not be read (a damaged resource map, a fork whose
    // CRC does not match), or the file holds no picture.
    kConvertMacFileDamaged,
    // The output named on the command line is of a kind the picture cannot be written
    // as (a .jpg for a picture without JPEG bands).
    kConvertNamedKind,
};

// How the command-line converter ends.
enum class ExitStatus : uint8_t {
    kExitConverted,       // every input converted or skipped on purpose
    kExitInvalidPicture,  // some picture could not be converted
    kExitStopped,         // some input could not be read, or a write stopped the run
    kExitUsage,           // bad usage: nothing was converted
};

// ---- The one table of numbers ----

constexpr int UserNumber(ScanResult result) {
    switch (result) {
        case ScanResult::kScanOk: return 0;
        case ScanResult::kScanShort: return 11;
        case ScanResult::kScanNoHeaderOpcode: return 12;
        case ScanResult::kScanBadVersion: return 13;
        case ScanResult::kScanReadShort: return 14;
        case ScanResult::kScanBadOpcode: return 15;
        case ScanResult::kScanBadDepth: return 16;
        case ScanResult::kScanBadSize: return 17;
        case ScanResult::kScanCodecNotDecoded: return 18;
    }
    return -1;  // not reached: every enumerator is listed
}

constexpr int UserNumber(JpegResult result) {
    switch (result) {
        case JpegResult::kJpegOk: return 0;
        case JpegResult::kJpegRefused: return 13;
        case JpegResult::kJpegBadLayout: return 14;
        case JpegResult::kJpegTablesMissing: return 15;
    }
    return -1;
}

// The cause numbers a file error has always carried.
constexpr int UserNumber(FileCause cause) {
    switch (cause) {
        case FileCause::none: return 0;
        case FileCause::genericException: return 1;
        case FileCause::fileNotFound: return 2;
        case FileCause::badPath: return 3;
        case FileCause::accessDenied: return 5;
        case FileCause::hardIO: return 10;
        case FileCause::diskFull: return 13;
    }
    return -1;
}

constexpr int UserNumber(ConvertResult result) {
    switch (result) {
        case ConvertResult::kConvertOk: return 0;
        case ConvertResult::kConvertFileNotFound: return 1;
        case ConvertResult::kConvertBadPath: return 2;
        case ConvertResult::kConvertDiskFull: return 3;
        case ConvertResult::kConvertHardIO: return 4;
        case ConvertResult::kConvertAccessDenied: return 5;
        case ConvertResult::kConvertOtherFileError: return 6;
        case ConvertResult::kConvertOutOfMemory: return 7;
        case ConvertResult::kConvertScanShort: return UserNumber(ScanResult::kScanShort);
        case ConvertResult::kConvertScanNoHeaderOpcode: return UserNumber(ScanResult::kScanNoHeaderOpcode);
        case ConvertResult::kConvertScanBadVersion: return UserNumber(ScanResult::kScanBadVersion);
        case ConvertResult::kConvertScanReadShort: return UserNumber(ScanResult::kScanReadShort);
        case ConvertResult::kConvertScanBadOpcode: return UserNumber(ScanResult::kScanBadOpcode);
        case ConvertResult::kConvertScanBadDepth: return UserNumber(ScanResult::kScanBadDepth);
        case ConvertResult::kConvertScanBadSize: return UserNumber(ScanResult::kScanBadSize);
        case ConvertResult::kConvertScanCodecNotDecoded: return UserNumber(ScanResult::kScanCodecNotDecoded);
        case ConvertResult::kConvertDuplicateOutput: return 30;
        case ConvertResult::kConvertNoPictureData: return 31;
        case ConvertResult::kConvertMacFileDamaged: return 32;
        case ConvertResult::kConvertNamedKind: return 33;
    }
    return -1;
}

constexpr int UserNumber(ExitStatus status) {
    switch (status) {
        case ExitStatus::kExitConverted: return 0;
        case ExitStatus::kExitInvalidPicture: return 1;
        case ExitStatus::kExitStopped: return 2;
        case ExitStatus::kExitUsage: return 64;
    }
    return -1;
}

// The scanner result a "File Invalid N" message names; false for a number that is
// none of them.
constexpr bool ScanResultOfNumber(int number, ScanResult& result) {
    for (int i = 0; i <= static_cast<int>(ScanResult::kScanCodecNotDecoded); ++i) {
        if (UserNumber(static_cast<ScanResult>(i)) == number) {
            result = static_cast<ScanResult>(i);
            return true;
        }
    }
    return false;
}

// ---- Between the layers ----

// The conversion's result for a file the scanner refused (kScanOk: kConvertOk).
constexpr ConvertResult ConvertResultOf(ScanResult scan) {
    switch (scan) {
        case ScanResult::kScanOk: return ConvertResult::kConvertOk;
        case ScanResult::kScanShort: return ConvertResult::kConvertScanShort;
        case ScanResult::kScanNoHeaderOpcode: return ConvertResult::kConvertScanNoHeaderOpcode;
        case ScanResult::kScanBadVersion: return ConvertResult::kConvertScanBadVersion;
        case ScanResult::kScanReadShort: return ConvertResult::kConvertScanReadShort;
        case ScanResult::kScanBadOpcode: return ConvertResult::kConvertScanBadOpcode;
        case ScanResult::kScanBadDepth: return ConvertResult::kConvertScanBadDepth;
        case ScanResult::kScanBadSize: return ConvertResult::kConvertScanBadSize;
        case ScanResult::kScanCodecNotDecoded: return ConvertResult::kConvertScanCodecNotDecoded;
    }
    return ConvertResult::kConvertOk;
}

// The conversion's result for a file error of this cause.
constexpr ConvertResult ConvertResultOf(FileCause cause) {
    switch (cause) {
        case FileCause::fileNotFound: return ConvertResult::kConvertFileNotFound;
        case FileCause::badPath: return ConvertResult::kConvertBadPath;
        case FileCause::diskFull: return ConvertResult::kConvertDiskFull;
        case FileCause::hardIO: return ConvertResult::kConvertHardIO;
        case FileCause::accessDenied: return ConvertResult::kConvertAccessDenied;
        case FileCause::none:
        case FileCause::genericException: return ConvertResult::kConvertOtherFileError;
    }
    return ConvertResult::kConvertOtherFileError;
}

// A file error: the results that stop the walk.
constexpr bool IsFileErrorResult(ConvertResult result) {
    switch (result) {
        case ConvertResult::kConvertFileNotFound:
        case ConvertResult::kConvertBadPath:
        case ConvertResult::kConvertDiskFull:
        case ConvertResult::kConvertHardIO:
        case ConvertResult::kConvertAccessDenied:
        case ConvertResult::kConvertOtherFileError:
        case ConvertResult::kConvertOutOfMemory: return true;
        default: return false;
    }
}

// The scanner found no picture start at all: a file of another kind, not a damaged
// picture.
constexpr bool IsNotPictureResult(ConvertResult result) {
    return result == ConvertResult::kConvertScanShort || result == ConvertResult::kConvertScanNoHeaderOpcode ||
           result == ConvertResult::kConvertScanBadVersion;
}
