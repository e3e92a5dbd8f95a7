// Limits on what a file may make the program allocate, kept in one place.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// The largest picture accepted unless the user raises or lowers it (--max-pixels,
// the profile's Option/maxpixels): 256 megapixels, a 16000 x 16000 scan, about
// 770 MB as a 24-bit bitmap. Larger pictures are refused as "File Invalid 17"
// before anything is allocated for them.
constexpr int64_t kDefaultMaxPixels = 256 * int64_t{1000000};

// The largest profile (vexo.ini) read: far more than a person writes, so a larger
// file is taken as unreadable rather than loaded whole.
constexpr int64_t kMaxProfileBytes = 4 * 1024 * 1024;

// Files up to this size are read whole, in one read: every real picture fits. A
// longer file is read in steps that double, each walked, until its picture ends, so
// a small picture at the start of a huge file (a disk image, a file with junk after
// it) costs this much memory at most, not the file's size.
constexpr int32_t kWholeFileReadBytes = 64 * 1024 * 1024;

// The largest Mac container file (MacBinary, BinHex, AppleSingle or AppleDouble, a
// resource file) read, and the largest fork a BinHex file may decode to: a resource
// fork cannot pass 16 MB, and a data fork beside one is a picture that fits in memory.
constexpr int64_t kMaxMacFileBytes = 512 * int64_t{1024 * 1024};

// The longest name a file list may hold: the longest path the system takes (PATH_MAX
// counts the ending NUL). A longer "name" is no path at all (a list that is not one,
// a line of junk), and is passed over without being held.
constexpr std::size_t kMaxListNameBytes = PATH_MAX - 1;

// The most drawing commands (shapes, lines, text runs, images) one picture records;
// the rest is named as left out. Each opcode takes two bytes of the file at least,
// so without a bound a file of "same shape" opcodes would list 30 times its size.
constexpr size_t kMaxDrawingCommands = 1000000;
// The most different things one picture's warning names as read but not drawn.
constexpr size_t kMaxLeftOutNames = 16;

// The most band data a join re-encodes ahead of the file, on the work threads, into
// buffers of their own (counted by the bands' sizes in the file, which their output
// roughly keeps): the threads wait rather than hold more, so the buffers stay within
// the few megabytes a conversion may use beside its input, however large the picture.
constexpr int64_t kMaxJoinBufferedBandBytes = 8 * 1024 * 1024;
