#include "platform/profile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <utility>

// The file is a plain Windows-style profile, read and edited line by line:
//   [Section Name]
//   Key=value
// Names and values are kept verbatim (UTF-8 bytes, commas, '=' and spaces
// included); lines starting with ';' or '#' are comments. A write changes only
// the one line it sets (or adds it), so hand-written sections such as [Option],
// their comments and their order stay byte for byte as they were.
//
// An earlier build wrote this file through QSettings' own INI format, which
// percent-encodes names ("[Recent%20File%20List]") and quotes and escapes values.
// A section whose header carries such an escape is read in that form, and the
// next write turns it into the plain form.

namespace {

QString ToQ(const std::string& s) { return QString::fromStdString(s); }

std::string_view Trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hex number of `count` digits at `pos`, or -1 when they are not all there.
long HexNumber(std::string_view s, std::size_t pos, std::size_t count) {
    if (pos + count > s.size()) return -1;
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexValue(s[pos + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void AppendUtf8(std::string& out, long codePoint) {
    out += QString(QChar(static_cast<char16_t>(codePoint))).toStdString();
}

// A name in the old escaped form: "%XX" (Latin-1), "%UXXXX" (UTF-16 unit) and
// '\' standing for '/'. False when the name holds no escape, so it is plain.
bool DecodeEscapedName(std::string_view name, std::string& decoded) {
    decoded.clear();
    bool escaped = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%') {
            const long unit = HexNumber(name, i + 2, 4);
            if (i + 1 < name.size() && name[i + 1] == 'U' && unit >= 0) {
                AppendUtf8(decoded, unit);
                i += 5;
                escaped = true;
                continue;
            }
            const long byte = HexNumber(name, i + 1, 2);
            if (byte >= 0) {
                AppendUtf8(decoded, byte);
                i += 2;
                escaped = true;
                continue;
            }
        }
        decoded += name[i] == '\\' ? '/' : name[i];
    }
    return escaped;
}

// A value in the old quoted and backslash-escaped form; "@@" stood for a leading '@'.
std::string DecodeEscapedValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') continue;
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char e = value[++i];
        switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                long unit = 0;
                std::size_t digits = 0;
                while (i + 1 < value.size() && digits < 4 && HexValue(value[i + 1]) >= 0) {
                    unit = unit * 16 + HexValue(value[++i]);
                    ++digits;
                }
                AppendUtf8(out, unit);
                break;
            }
            default: out += e; break;  // \\ \" \' \? and anything unknown stand for themselves
        }
    }
    if (out.size() >= 2 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
    return out;
}

// A plain value is the text after '=' without the blanks around it; one pair of
// enclosing double quotes is taken off, so that a value with blanks at its ends
// can be stored.
std::string PlainValue(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string FormatValue(const std::string& value) {
    const std::string_view trimmed = Trim(value);
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (trimmed.size() != value.size() || quoted) return '"' + value + '"';
    return value;
}

struct Entry {
    std::size_t line = 0;
    std::string key;
    std::string value;
};

struct Section {
    std::size_t header = 0;
    std::string name;
    bool oldForm = false;  // header (and so its entries) in the escaped form
    std::vector<Entry> entries;
};

struct ProfileText {
    std::vector<std::string> lines;  // as read, without '\n'
    std::vector<Section> sections;
    std::string lineEnd = "\n";  // "\r\n" for a file written that way
};

bool ParseHeader(std::string_view text, std::string_view& name) {
    if (text.empty() || text.front() != '[') return false;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(text.substr(1, close - 1));
    return true;
}

bool ParseEntry(std::string_view text, std::string_view& key, std::string_view& value) {
    if (text.empty() || text.front() == ';' || text.front() == '#') return false;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(text.substr(0, equals));
    value = Trim(text.substr(equals + 1));
    return !key.empty();
}

void Parse(ProfileText& profile) {
    profile.sections.clear();
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        std::string_view text = Trim(profile.lines[i]);
        if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text = Trim(text.substr(3));  // a byte-order mark
        std::string_view name, key, value;
        if (ParseHeader(text, name)) {
            Section section;
            section.header = i;
            section.oldForm = DecodeEscapedName(name, section.name);
            profile.sections.push_back(std::move(section));
        } else if (!profile.sections.empty() && ParseEntry(text, key, value)) {
            Section& section = profile.sections.back();
            Entry entry;
            entry.line = i;
            if (section.oldForm) {
                DecodeEscapedName(key, entry.key);
                entry.value = DecodeEscapedValue(value);
            } else {
                entry.key = std::string(key);
                entry.value = PlainValue(value);
            }
            section.entries.push_back(std::move(entry));
        }
    }
}

// The whole file; an empty text when it is missing or unreadable.
ProfileText Read(const std::string& path) {
    ProfileText profile;
    QFile file(ToQ(path));
    if (!file.open(QIODevice::ReadOnly)) return profile;
    const QByteArray bytes = file.readAll();
    std::string_view rest(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        profile.lines.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (!profile.lines.empty() && !profile.lines[0].empty() && profile.lines[0].back() == '\r') profile.lineEnd = "\r\n";
    Parse(profile);
    return profile;
}

bool Write(const std::string& path, const ProfileText& profile) {
    if (!QDir().mkpath(QFileInfo(ToQ(path)).absolutePath())) return false;
    std::string text;
    for (const std::string& line : profile.lines) {
        text += line;
        text += (!line.empty() && line.back() == '\r') ? "\n" : profile.lineEnd;
    }
    // All or nothing: a reader never sees half a file.
    QSaveFile file(ToQ(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

// The item named `wanted`: exactly if there is one, else without regard to
// ASCII case; null when none.
template <typename Item>
Item* FindByName(std::vector<Item>& items, std::string Item::*name, const std::string& wanted) {
    for (Item& item : items) {
        if (item.*name == wanted) return &item;
    }
    for (Item& item : items) {
        if (EqualsIgnoringAsciiCase(item.*name, wanted)) return &item;
    }
    return nullptr;
}

std::string EntryLine(const std::string& key, const std::string& value) { return key + '=' + FormatValue(value); }

// Sections in the old escaped form are rewritten plain, line for line.
void RewriteOldForm(ProfileText& profile) {
    for (Section& section : profile.sections) {
        if (!section.oldForm) continue;
        profile.lines[section.header] = '[' + section.name + ']';
        for (const Entry& entry : section.entries) profile.lines[entry.line] = EntryLine(entry.key, entry.value);
        section.oldForm = false;
    }
}

bool HasLineBreak(const std::string& s) { return s.find_first_of(std::string("\n\r\0", 3)) != std::string::npos; }

// What a line-based file can hold and read back as the same name or value.
bool CanStore(const std::string& section, const std::string& key, const std::string& value) {
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (section.empty() || section.find(']') != std::string::npos || Trim(section).size() != section.size()) return false;
    if (key.empty() || key.find('=') != std::string::npos || Trim(key).size() != key.size()) return false;
    return key.front() != ';' && key.front() != '#' && key.front() != '[';
}

}  // namespace

std::string CProfile::DefaultPath() {
    QString base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rule: a relative value is ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        base = QString::fromLocal8Bit(xdg);
    } else {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return (base + QStringLiteral("/vexo/vexo.ini")).toStdString();
}

CProfile::CProfile() : m_strPath(DefaultPath()) {}

CProfile::CProfile(std::string path) : m_strPath(std::move(path)) {}

std::string CProfile::GetProfileString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
    ProfileText profile = Read(m_strPath);
    Section* found = FindByName(profile.sections, &Section::name, section);
    if (found == nullptr) return defaultValue;
    const Entry* entry = FindByName(found->entries, &Entry::key, key);
    return entry != nullptr ? entry->value : defaultValue;
}

std::vector<std::string> CProfile::GetSectionKeys(const std::string& section) const {
    std::vector<std::string> keys;
    ProfileText profile = Read(m_strPath);
    const Section* found = FindByName(profile.sections, &Section::name, section);
    if (found == nullptr) return keys;
    for (const Entry& entry : found->entries) keys.push_back(entry.key);
    return keys;
}

bool CProfile::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    // A line break in a file name would otherwise add lines of its own choosing
    // (a new [Option] section, say) to the file.
    if (!CanStore(section, key, value)) return false;
    ProfileText profile = Read(m_strPath);
    RewriteOldForm(profile);
    Section* found = FindByName(profile.sections, &Section::name, section);
    if (found == nullptr) {
        if (!profile.lines.empty() && !Trim(profile.lines.back()).empty()) profile.lines.emplace_back();
        profile.lines.push_back('[' + section + ']');
        profile.lines.push_back(EntryLine(key, value));
    } else if (Entry* entry = FindByName(found->entries, &Entry::key, key)) {
        profile.lines[entry->line] = EntryLine(entry->key, value);
    } else {
        const std::size_t after = found->entries.empty() ? found->header : found->entries.back().line;
        profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(after + 1), EntryLine(key, value));
    }
    return Write(m_strPath, profile);
}

bool CProfile::RemoveSection(const std::string& section) {
    ProfileText profile = Read(m_strPath);
    std::vector<std::string> kept;
    bool removed = false;
    std::size_t next = 0;  // index into the sections, in line order
    bool dropping = false;
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        if (next < profile.sections.size() && profile.sections[next].header == i) {
            // Every spelling of the name goes, so that no later lookup finds a leftover.
            dropping = EqualsIgnoringAsciiCase(profile.sections[next].name, section);
            removed = removed || dropping;
            ++next;
        }
        if (!dropping) kept.push_back(std::move(profile.lines[i]));
    }
    if (!removed) return true;
    profile.lines = std::move(kept);
    return Write(m_strPath, profile);
}
