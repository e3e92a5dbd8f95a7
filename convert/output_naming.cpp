#include "convert/output_naming.h"

#include <cstddef>

PathParts SplitPath(const std::string& path) {
    PathParts parts;
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    parts.directory = path.substr(0, nameStart);
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) {
        parts.baseName = path.substr(nameStart, dot - nameStart);
        parts.extension = path.substr(dot);
    } else {
        parts.baseName = path.substr(nameStart);
    }
    return parts;
}

std::string MakeDestinationPrefix(const std::string& dest) {
    if (!dest.empty() && dest.back() == '/') return dest;
    return dest + '/';
}

bool IsPictExtension(const std::string& extension) {
    for (const char* known : kPictExtensions) {
        if (EqualsNoCase(extension, known)) return true;
    }
    return false;
}

bool IsPictFileName(const std::string& name) { return IsPictExtension(SplitPath(name).extension); }

std::string MakeOutputBaseName(const std::string& baseName, const std::string& extension) {
    if (extension.empty() || extension == "." || IsPictExtension(extension)) return baseName;
    return baseName + extension;
}

std::string MakeOutputBaseName(const std::string& baseName, const std::string& extension, bool keepExtension) {
    if (!keepExtension) return MakeOutputBaseName(baseName, extension);
    return extension == "." ? baseName : baseName + extension;
}

bool IsMacContainerExtension(const std::string& extension) {
    for (const char* known : {".bin", ".macbin", ".hqx", ".rsrc", ".as"}) {
        if (EqualsNoCase(extension, known)) return true;
    }
    return false;
}

std::string MacOutputBaseName(const std::string& baseName, const std::string& extension) {
    if (!IsMacContainerExtension(extension)) return MakeOutputBaseName(baseName, extension);
    const PathParts inner = SplitPath(baseName);
    return MakeOutputBaseName(inner.baseName, inner.extension);
}

std::string SafeNamePart(const std::string& utf8) {
    constexpr size_t kMostBytes = 64;
    std::string safe;
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unsafe = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                            c == '"' || c == '<' || c == '>' || c == '|';
        safe += unsafe ? '_' : ch;
    }
    if (safe.size() > kMostBytes) {
        size_t cut = kMostBytes;
        // Back to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
        safe.resize(cut);
    }
    while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) safe.pop_back();
    return safe;
}

std::string ResourceOutputBaseName(const std::string& base, const std::string& typeText, int id,
                                   const std::string& name) {
    std::string out = base + "_" + SafeNamePart(typeText) + std::to_string(id);
    const std::string part = SafeNamePart(name);
    if (!part.empty()) out += "_" + part;
    return out;
}
