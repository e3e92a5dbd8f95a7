#include "platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/ascii_case.h"
#include "base/limits.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/replacing_file.h"

// The file is kept as its lines. A lookup sees the entries parsed from them; a
// write changes, adds or removes the lines of one entry or section and writes every
// other line back as it was read, byte for byte, so that what a person wrote
// (comments, blank lines, order, keys we do not know, line ends) stays.
//
// An earlier build wrote the file in Qt's escaped INI form ("[Recent%20File%20List]",
// quoted and backslash-escaped values). A section whose header is in that form is
// read in it, and a write into that section turns the section plain.

// The lines and their parse are used by CProfile's cache, so they have a named
// namespace of their own rather than none.
namespace profile_text {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

bool StartsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The number in the `count` hex digits at `pos`, or -1 when they are not all there.
long HexAt(const std::string& s, size_t pos, size_t count) {
    if (pos > s.size() || s.size() - pos < count) return -1;
    long value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = LowerAscii(s[i]);
        const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Appends UTF-16 unit `unit`, pairing it with a high surrogate held from before.
void AppendUnit(std::string& out, uint32_t unit, uint32_t& pendingHigh) {
    if (pendingHigh != 0) {
        const uint32_t high = pendingHigh;
        pendingHigh = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        AppendUtf8(out, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
        return;
    }
    AppendUtf8(out, unit);
}

// The old writer left only letters, digits, '_', '-' and '.' as they were, wrote
// '/' as '\' and everything else as "%XX" (Latin-1) or "%UXXXX" (a UTF-16 unit). A
// name is taken in that form only when it holds an escape and nothing the old
// writer would have escaped, so that a plain "Sub %2F" stays itself.
bool DecodeOldName(const std::string& name, std::string& decoded) {
    decoded.clear();
    bool escaped = false;
    uint32_t pendingHigh = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (plain || c == '\\') {
            AppendUnit(decoded, c == '\\' ? '/' : static_cast<uint32_t>(c), pendingHigh);
            continue;
        }
        if (c != '%') return false;
        const size_t wide = i + 1 < name.size() && name[i + 1] == 'U' ? 1 : 0, digits = wide ? 4 : 2;
        const long unit = HexAt(name, i + 1 + wide, digits);
        if (unit < 0) return false;
        AppendUnit(decoded, static_cast<uint32_t>(unit), pendingHigh);
        i += wide + digits;
        escaped = true;
    }
    if (pendingHigh != 0) AppendUtf8(decoded, 0xFFFD);
    return escaped;
}

// A value in the old quoted and backslash-escaped form; "@@" stood for a leading '@'.
std::string DecodeOldValue(const std::string& value) {
    std::string out;
    uint32_t pendingHigh = 0;
    const auto flush = [&] {
        if (pendingHigh != 0) AppendUtf8(out, 0xFFFD), pendingHigh = 0;
    };
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') continue;
        if (value[i] != '\\' || i + 1 == value.size()) {
            flush();
            out += value[i];
            continue;
        }
        const char e = value[++i];
        static const std::string kSimple = "abfnrtv", kMeaning = "\a\b\f\n\r\t\v";
        const size_t simple = kSimple.find(e);
        if (simple != std::string::npos) {
            flush();
            out += kMeaning[simple];
        } else if (e == 'x') {
            size_t digits = 0;
            while (digits < 4 && HexAt(value, i + 1 + digits, 1) >= 0) ++digits;
            AppendUnit(out, static_cast<uint32_t>(digits > 0 ? HexAt(value, i + 1, digits) : 0), pendingHigh);
            i += digits;
        } else {
            flush();
            out += e;  // \\ \" \' \? and anything unknown stand for themselves
        }
    }
    flush();
    if (out.rfind("@@", 0) == 0) out.erase(0, 1);
    return out;
}

// One pair of enclosing double quotes is taken off, so that a value with blanks
// at its ends can be stored; FormatValue adds them back for such a value.
std::string PlainValue(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

std::string FormatValue(const std::string& value) {
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return (quoted || Trim(value).size() != value.size()) ? '"' + value + '"' : value;
}

// What one line can hold and read back as the same name or value: a line break
// in a file name would otherwise add lines of its own choosing (a new [Option]
// section, say) to the file.
bool HasLineBreak(const std::string& s) { return s.find_first_of(std::string("\n\r\0", 3)) != std::string::npos; }
bool CanStoreSection(const std::string& section) {
    return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string::npos &&
           Trim(section).size() == section.size();
}
bool CanStoreEntry(const std::string& key, const std::string& value) {
    if (key.empty() || HasLineBreak(key) || HasLineBreak(value) || key.find('=') != std::string::npos) return false;
    return Trim(key).size() == key.size() && !StartsWith(key, ';') && !StartsWith(key, '#') && !StartsWith(key, '[');
}

constexpr size_t kNoHeader = static_cast<size_t>(-1);

struct Header {
    size_t line;
    std::string name;  // decoded when in the old form
    bool oldForm;
    bool storable;  // a name we could write; entries under other headers are not read
};

struct Entry {
    size_t line;
    size_t header;  // index into headers, kNoHeader before the first header
    std::string key, value;
};

// The file as lines (without their '\n'; a '\r' before it stays part of the line)
// and what they hold.
struct ProfileText {
    std::string bom;
    std::vector<std::string> lines;
    bool finalNewline = false;
    std::vector<Header> headers;
    std::vector<Entry> entries;

    std::string Join() const {
        std::string text = bom;
        for (size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (i + 1 < lines.size() || finalNewline) text += '\n';
        }
        return text;
    }
    // A line break as the file has them: "\r\n" when its first line ends so.
    std::string LineEnd() const { return !lines.empty() && !lines[0].empty() && lines[0].back() == '\r' ? "\r" : ""; }
};

// "[Section]" headers and "Key=value" lines; ';' and '#' start comments. Entries
// before the first header belong to no section, where no lookup sees them. An
// entry that one line cannot hold (an old-form value with an escaped line break,
// say) is not read, so that it is neither seen nor written back as lines.
void ParseLines(ProfileText& t) {
    t.headers.clear();
    t.entries.clear();
    size_t current = kNoHeader;
    for (size_t n = 0; n < t.lines.size(); ++n) {
        const std::string text = Trim(t.lines[n]);
        const size_t close = text.find(']');
        if (StartsWith(text, '[') && close != std::string::npos) {
            const std::string name = Trim(text.substr(1, close - 1));
            std::string decoded;
            const bool oldForm = DecodeOldName(name, decoded);
            const std::string& shown = oldForm ? decoded : name;
            t.headers.push_back(Header{n, shown, oldForm, CanStoreSection(shown)});
            current = t.headers.size() - 1;
            continue;
        }
        const size_t equals = text.find('=');
        if (StartsWith(text, ';') || StartsWith(text, '#') || equals == std::string::npos) continue;
        if (current != kNoHeader && !t.headers[current].storable) continue;
        const std::string key = Trim(text.substr(0, equals)), value = Trim(text.substr(equals + 1));
        if (key.empty()) continue;
        const bool oldForm = current != kNoHeader && t.headers[current].oldForm;
        std::string name = key;
        if (oldForm && !DecodeOldName(key, name)) name = key;
        const std::string stored = oldForm ? DecodeOldValue(value) : PlainValue(value);
        if (CanStoreEntry(name, stored)) t.entries.push_back(Entry{n, current, name, stored});
    }
}

void SetText(ProfileText& t, std::string bytes) {
    t.bom.clear();
    t.lines.clear();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) t.bom = bytes.substr(0, 3), bytes.erase(0, 3);
    t.finalNewline = !bytes.empty() && bytes.back() == '\n';
    if (t.finalNewline) bytes.pop_back();
    if (!bytes.empty() || t.finalNewline) {
        size_t begin = 0;
        for (;;) {
            const size_t end = bytes.find('\n', begin);
            t.lines.push_back(bytes.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
            if (end == std::string::npos) break;
            begin = end + 1;
        }
    }
    ParseLines(t);
}

// The headers that stand for `section`: those of exactly that name if there are
// any, else those of the first name in the file equal to it but for letter case.
std::vector<size_t> FindSection(const ProfileText& t, const std::string& section) {
    std::string spelling;
    for (const Header& h : t.headers)
        if (h.storable && h.name == section) spelling = section;
    if (spelling.empty()) {
        for (const Header& h : t.headers) {
            if (h.storable && EqualsNoCase(h.name, section)) {
                spelling = h.name;
                break;
            }
        }
    }
    std::vector<size_t> found;
    for (size_t i = 0; i < t.headers.size(); ++i)
        if (!spelling.empty() && t.headers[i].storable && t.headers[i].name == spelling) found.push_back(i);
    return found;
}

bool InSection(const std::vector<size_t>& headers, size_t header) {
    return std::find(headers.begin(), headers.end(), header) != headers.end();
}

// The entry a lookup of `key` finds in the section: the first of exactly that name,
// else the first equal to it but for letter case; null when none.
const Entry* FindEntry(const ProfileText& t, const std::vector<size_t>& section, const std::string& key) {
    const Entry* caseless = nullptr;
    for (const Entry& e : t.entries) {
        if (!InSection(section, e.header)) continue;
        if (e.key == key) return &e;
        if (caseless == nullptr && EqualsNoCase(e.key, key)) caseless = &e;
    }
    return caseless;
}

// The line just past a header's block: the next header's line, or the end.
size_t BlockEnd(const ProfileText& t, size_t header) {
    return header + 1 < t.headers.size() ? t.headers[header + 1].line : t.lines.size();
}

// Rewrites the section's old-form blocks plain: the decoded header, its entries in
// name order (the order the old writer kept), then its other lines as they were.
void MakeSectionPlain(ProfileText& t, const std::vector<size_t>& section) {
    for (auto it = section.rbegin(); it != section.rend(); ++it) {
        const Header& h = t.headers[*it];
        if (!h.oldForm) continue;
        const size_t end = BlockEnd(t, *it);
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<bool> isEntryLine(end - h.line, false);
        for (const Entry& e : t.entries) {
            if (e.header != *it) continue;
            isEntryLine[e.line - h.line] = true;
            const bool seen = std::any_of(entries.begin(), entries.end(), [&](const auto& p) { return p.first == e.key; });
            if (!seen) entries.emplace_back(e.key, e.value);
        }
        std::sort(entries.begin(), entries.end());
        const std::string eol = t.LineEnd();
        std::vector<std::string> block = {"[" + h.name + "]" + eol};
        for (const auto& [key, value] : entries) block.push_back(key + "=" + FormatValue(value) + eol);
        for (size_t n = h.line + 1; n < end; ++n) {
            // Lines that looked like entries of the old form but could not be read go.
            const std::string text = Trim(t.lines[n]);
            const bool entryLike = text.find('=') != std::string::npos && !StartsWith(text, ';') && !StartsWith(text, '#');
            if (!isEntryLine[n - h.line] && !entryLike) block.push_back(t.lines[n]);
        }
        t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(h.line), t.lines.begin() + static_cast<std::ptrdiff_t>(end));
        t.lines.insert(t.lines.begin() + static_cast<std::ptrdiff_t>(h.line), block.begin(), block.end());
    }
    ParseLines(t);
}

// Reads the whole file; false with errno set when it cannot be read. A missing file
// reads as empty (missing set).
bool ReadProfileBytes(const std::string& path, std::string& bytes, struct stat& st, bool& missing) {
    bytes.clear();
    missing = false;
    // A FIFO or device is never waited for: O_NONBLOCK for the open, and only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return missing;
    }
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || st.st_size > kMaxProfileBytes)) {
        ok = false;
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
    }
    if (ok) {
        bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxProfileBytes)) {
                ok = false;
                errno = EFBIG;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

}  // namespace profile_text

using namespace profile_text;

// The file as last read. One profile may serve lookups from several threads of a
// run, so the cache is used under its lock.
struct CProfile::Cache {
    struct State {
        bool valid = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        ProfileText text;
        int64_t ignoredSize = 0;  // of a file found too large at the last look
    };
    mutable std::mutex lock;
    State state;

    Cache() = default;
    explicit Cache(const Cache& other) {
        std::lock_guard<std::mutex> hold(other.lock);
        state = other.state;
    }
    void Invalidate() {
        std::lock_guard<std::mutex> hold(lock);
        state.valid = false;
    }
};

std::string CProfile::DefaultPath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rule: a relative value is ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/vexo/vexo.ini";
}

CProfile::CProfile() : CProfile(DefaultPath()) {}

CProfile::CProfile(std::string path) : m_strPath(std::move(path)), m_pCache(std::make_unique<Cache>()) {}

CProfile::CProfile(const CProfile& other)
    : m_strPath(other.m_strPath), m_pCache(std::make_unique<Cache>(*other.m_pCache)) {}

CProfile& CProfile::operator=(const CProfile& other) {
    if (this != &other) {
        m_strPath = other.m_strPath;
        m_pCache = std::make_unique<Cache>(*other.m_pCache);
    }
    return *this;
}

CProfile::~CProfile() = default;

// The file is read again only when its size, modification time or identity has
// changed since the last read, so several lookups for one picture cost one stat
// each and at most one read, and an edit is seen by the next lookup. The caller
// holds the cache's lock.
const ProfileText& CProfile::Current() const {
    Cache::State& cache = m_pCache->state;
    struct stat st{};
    if (::stat(m_strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cache.valid = false;
        cache.text = ProfileText{};
        cache.ignoredSize = 0;
        return cache.text;
    }
    if (cache.valid && cache.device == st.st_dev && cache.inode == st.st_ino && cache.size == st.st_size &&
        cache.modified.tv_sec == st.st_mtim.tv_sec && cache.modified.tv_nsec == st.st_mtim.tv_nsec) {
        return cache.text;
    }
    std::string bytes;
    bool missing = false;
    cache.valid = false;
    cache.text = ProfileText{};
    cache.ignoredSize = 0;
    struct stat opened{};
    if (!ReadProfileBytes(m_strPath, bytes, opened, missing) || missing) {
        // Too large to be a profile (or grown so while read): said to those who ask.
        if (!missing && errno == EFBIG) cache.ignoredSize = std::max<int64_t>(st.st_size, kMaxProfileBytes + 1);
        return cache.text;
    }
    SetText(cache.text, std::move(bytes));
    cache.valid = true;
    cache.device = opened.st_dev;
    cache.inode = opened.st_ino;
    cache.size = opened.st_size;
    cache.modified = opened.st_mtim;
    return cache.text;
}

std::string CProfile::GetProfileString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
    std::lock_guard<std::mutex> hold(m_pCache->lock);
    const ProfileText& t = Current();
    const Entry* entry = FindEntry(t, FindSection(t, section), key);
    return entry != nullptr ? entry->value : defaultValue;
}

int64_t CProfile::IgnoredSize() const {
    std::lock_guard<std::mutex> hold(m_pCache->lock);
    Current();
    return m_pCache->state.ignoredSize;
}

std::vector<std::string> CProfile::GetSectionKeys(const std::string& section) const {
    std::lock_guard<std::mutex> hold(m_pCache->lock);
    const ProfileText& t = Current();
    const std::vector<size_t> headers = FindSection(t, section);
    std::vector<std::string> keys;
    for (const Entry& e : t.entries)
        if (InSection(headers, e.header)) keys.push_back(e.key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

namespace profile_text {

// The file as it is now for a change: false when it exists but cannot be read (a
// file we cannot read is never replaced by one holding only our change).
bool LoadForChange(const std::string& path, ProfileText& t) {
    std::string bytes;
    struct stat st{};
    bool missing = false;
    if (KindOfPath(path) == PathKind::special) return false;
    if (!ReadProfileBytes(path, bytes, st, missing)) return false;
    SetText(t, std::move(bytes));
    return true;
}

// Writes the lines beside the file and renames them over it; a link in the
// profile's place is followed, so that a profile kept elsewhere stays there. A text
// larger than a profile may be is not written (tooLarge): every reader would ignore
// the whole file, the user's settings with it.
bool StoreText(const std::string& path, const ProfileText& t, bool& tooLarge) {
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), resolved) != nullptr) {
        target = resolved;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string text = t.Join();
    tooLarge = text.size() > static_cast<size_t>(kMaxProfileBytes);
    if (tooLarge) return false;
    try {
        CreateFolders(folder);
        CReplacingFile file(folder);
        file.File().Write(text.data(), static_cast<uint32_t>(text.size()));
        file.Commit(target);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

}  // namespace profile_text

bool CProfile::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    m_bWriteTooLarge = false;
    // A name that would read back in the old escaped form ("Recent%20List") would
    // not be found again under its own spelling.
    std::string decoded;
    if (!CanStoreSection(section) || DecodeOldName(section, decoded) || !CanStoreEntry(key, value)) return false;
    ProfileText t;
    if (!LoadForChange(m_strPath, t)) return false;
    std::vector<size_t> headers = FindSection(t, section);
    const bool hadOldForm = std::any_of(headers.begin(), headers.end(), [&](size_t h) { return t.headers[h].oldForm; });
    if (hadOldForm) {
        MakeSectionPlain(t, headers);
        headers = FindSection(t, section);
    }
    const Entry* entry = FindEntry(t, headers, key);
    const std::string eol = t.LineEnd();
    if (entry != nullptr) {
        std::string& line = t.lines[entry->line];
        const std::string replaced = entry->key + "=" + FormatValue(value) + (!line.empty() && line.back() == '\r' ? "\r" : "");
        if (replaced == line && !hadOldForm) return true;  // nothing changes
        line = replaced;
    } else if (!headers.empty()) {
        // After the section's last entry (or its header), before the blank lines and
        // comments that lead to the next section.
        const size_t last = headers.back();
        size_t at = t.headers[last].line + 1;
        for (const Entry& e : t.entries)
            if (e.header == last) at = std::max(at, e.line + 1);
        t.lines.insert(t.lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + FormatValue(value) + eol);
        if (at == t.lines.size() - 1) t.finalNewline = true;
    } else {
        if (!t.lines.empty() && !Trim(t.lines.back()).empty()) t.lines.push_back(eol);
        t.lines.push_back("[" + section + "]" + eol);
        t.lines.push_back(key + "=" + FormatValue(value) + eol);
        t.finalNewline = true;
    }
    if (!StoreText(m_strPath, t, m_bWriteTooLarge)) return false;
    m_pCache->Invalidate();
    return true;
}

bool CProfile::RemoveKey(const std::string& section, const std::string& key) {
    m_bWriteTooLarge = false;
    ProfileText t;
    if (!LoadForChange(m_strPath, t)) return false;
    const std::vector<size_t> headers = FindSection(t, section);
    std::vector<size_t> doomed;
    for (const Entry& e : t.entries)
        if (InSection(headers, e.header) && EqualsNoCase(e.key, key)) doomed.push_back(e.line);
    if (doomed.empty()) return true;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(*it));
    if (!StoreText(m_strPath, t, m_bWriteTooLarge)) return false;
    m_pCache->Invalidate();
    return true;
}

bool CProfile::RemoveSection(const std::string& section) {
    m_bWriteTooLarge = false;
    ProfileText t;
    if (!LoadForChange(m_strPath, t)) return false;
    // Every spelling of the name goes, so that no later lookup finds a leftover: its
    // headers and the entries under them. Comments and blank lines stay.
    std::vector<size_t> doomed;
    for (size_t h = 0; h < t.headers.size(); ++h) {
        if (!t.headers[h].storable || !EqualsNoCase(t.headers[h].name, section)) continue;
        doomed.push_back(t.headers[h].line);
        for (size_t n = t.headers[h].line + 1; n < BlockEnd(t, h); ++n) {
            const std::string text = Trim(t.lines[n]);
            if (text.find('=') != std::string::npos && !StartsWith(text, ';') && !StartsWith(text, '#')) doomed.push_back(n);
        }
    }
    if (doomed.empty()) return true;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(*it));
    if (!StoreText(m_strPath, t, m_bWriteTooLarge)) return false;
    m_pCache->Invalidate();
    return true;
}
