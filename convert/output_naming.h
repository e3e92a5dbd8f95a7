// The names of a conversion: splitting an input path, the destination prefix and
// the output base name. Only '/' separates path components here and there is no
// drive part; paths are never cut to a fixed length (a path the system refuses is
// the file error it raises).
#pragma once

#include <string>

#include "base/ascii_case.h"

struct PathParts {
    std::string directory;  // up to and including the last '/', else empty
    std::string baseName;   // between directory and extension
    std::string extension;  // from the last '.' of the last component, dot included; else empty
};

PathParts SplitPath(const std::string& path);

// dest followed by '/' unless it already ends in one ("/out" and "/my.pics" get one,
// "/" and "/out/" are used as they are).
std::string MakeDestinationPrefix(const std::string& dest);

// The extensions PICT files are known by, dot included, in the order dialogs list them.
inline constexpr const char* kPictExtensions[] = {".pct", ".pict", ".pic"};

// True for one of kPictExtensions in any ASCII letter case.
bool IsPictExtension(const std::string& extension);

// True when the last component of a name or path ends in a PICT extension. The one
// test of "is this a PICT file" for the viewer's folder browsing, the conversion
// dialog's filter and the command-line converter's folders.
bool IsPictFileName(const std::string& name);

// The base name, with the extension appended unless it is a PICT extension, "." or
// empty (compared without regard to ASCII case): photo.pct -> photo, PHOTO.PIC ->
// PHOTO, photo.pict -> photo, photo.dat -> photo.dat.
std::string MakeOutputBaseName(const std::string& baseName, const std::string& extension);
// With keepExtension every extension but "." stays (photo.pct -> photo.pct, so that
// photo.pct, photo.PICT and photo.pic of one folder keep an output each).
std::string MakeOutputBaseName(const std::string& baseName, const std::string& extension, bool keepExtension);

// The extensions Mac containers are known by (".bin", ".macbin", ".hqx", ".rsrc",
// ".as"), in any ASCII letter case: an output made from a container is named without it.
bool IsMacContainerExtension(const std::string& extension);

// The output base name of a picture from a Mac file: the container's extension is
// dropped first, then the rule of MakeOutputBaseName holds for what is left, so that
// "Venus picture.bin" and "photo.pct.hqx" give "Venus picture" and "photo".
std::string MacOutputBaseName(const std::string& baseName, const std::string& extension);

// A resource's name as a part of a file name: bytes that are not safe in file names
// on the systems archives move between ('/', '\\', ':', '*', '?', '"', '<', '>', '|',
// control characters) become '_', trailing blanks and dots are dropped, and the part
// is cut to at most 64 bytes at a character boundary.
std::string SafeNamePart(const std::string& utf8);

// "BASE_PICT128_Venus", or "BASE_PICT128" for a resource without a (usable) name.
std::string ResourceOutputBaseName(const std::string& base, const std::string& typeText, int id,
                                   const std::string& name);
