// The application profile: one INI file shared by the viewer and the converter,
// ${XDG_CONFIG_HOME:-~/.config}/vexo/vexo.ini. The programs read section "Option"
// (keys "ext", "jpeg", "format", "maxpixels" and "jobs") through the conversion's one
// settings reader (convert/conversion_settings.h) and the converter never writes it; the viewer keeps
// its recent-file list in the same file, and the conversion dialog its format.
//
// The file is a plain Windows-style profile: "[Section Name]" headers and
// "Key=value" lines, names and values verbatim in UTF-8, ';' and '#' comments on
// lines of their own (a ';' after a value is part of the value, as in a Windows
// profile). A write changes only the lines of its entry or section and keeps every
// other line byte for byte: comments, blank lines, order, unknown keys, line ends.
// The new file is written beside the old one and renamed over it when complete
// (through a link in the profile's place to the file it names). Standard library
// and POSIX only (target vexo_profile).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace profile_text {
struct ProfileText;
}

class CProfile {
public:
    // ${XDG_CONFIG_HOME}/vexo/vexo.ini when XDG_CONFIG_HOME is set to an absolute
    // path, otherwise ~/.config/vexo/vexo.ini.
    static std::string DefaultPath();

    CProfile();                           // the default path
    explicit CProfile(std::string path);  // another file (the converter's --profile)
    CProfile(const CProfile& other);
    CProfile& operator=(const CProfile& other);
    ~CProfile();

    const std::string& GetPath() const { return m_strPath; }

    // The stored string, or defaultValue when the entry (or the file) is missing.
    // Every call sees the file as it is now: it is read again whenever its size,
    // modification time or identity differ from the last read, and otherwise not,
    // so that the lookups for one picture cost at most one read. Lookups may come
    // from several threads at once.
    // Section and key are found without regard to letter case, as in a Windows
    // profile file; an exact match is preferred.
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const;

    // Lookups of one section's keys (key, default), each as GetProfileString, for
    // readers of settings that know only keys. The reader looks through this profile
    // (and its record of the last read), which must outlive it.
    std::function<std::string(const std::string& key, const std::string& defaultValue)> SectionReader(
        const std::string& section) const;

    // The keys of a section as stored, in name order (empty when the section is
    // missing).
    std::vector<std::string> GetSectionKeys(const std::string& section) const;

    // The size of the file when the last lookup found it larger than a profile may
    // be (kMaxProfileBytes) and so read it as empty; 0 when it did not.
    int64_t IgnoredSize() const;

    // Stores one entry, creating the folder and the file when needed. Other
    // sections and keys are kept. False when the file could not be read or
    // written, when the new file would be larger than a profile may be
    // (WriteRefusedAsTooLarge; the file is left as it was), or when one line cannot
    // hold the entry: a line break in any of the
    // three, '=' in the key, ']' in the section, blanks at the ends of a name, or a
    // section name of nothing but letters, digits, "_-." and "%XX" escapes with at
    // least one escape (it would be read as the old escaped form).
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

    // Removes the entry (every spelling of the key in the section). False when the
    // file could not be read or written.
    bool RemoveKey(const std::string& section, const std::string& key);

    // Removes a whole section: its headers and entries, in every spelling of the
    // name; comments and blank lines stay. False when the file could not be read or
    // written.
    bool RemoveSection(const std::string& section);

    // Whether the last write, removal or section removal was refused because the
    // file would have been larger than kMaxProfileBytes.
    bool WriteRefusedAsTooLarge() const { return m_bWriteTooLarge; }

private:
    struct Cache;
    const profile_text::ProfileText& Current() const;

    std::string m_strPath;
    std::unique_ptr<Cache> m_pCache;  // the file as last read
    bool m_bWriteTooLarge = false;
};
