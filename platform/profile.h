// The application profile: one INI file shared by the viewer and the converter,
// ${XDG_CONFIG_HOME:-~/.config}/vexo/vexo.ini. The converter reads section
// "Option" (keys "ext" and "jpeg") and never writes it; the viewer keeps its
// recent-file list in the same file.
//
// The file is a plain Windows-style profile: "[Section Name]" headers and
// "Key=value" lines, names and values verbatim in UTF-8, ';' and '#' comments.
// It is read and written with Qt's QSettings through a plain INI format of our
// own (target vexo_profile); a write rewrites the whole file, keeping every entry
// but not the comments. The header is free of Qt so that callers outside the Qt
// targets can name it.
#pragma once

#include <string>
#include <vector>

class CProfile {
public:
    // ${XDG_CONFIG_HOME}/vexo/vexo.ini when XDG_CONFIG_HOME is set to an absolute
    // path, otherwise ~/.config/vexo/vexo.ini.
    static std::string DefaultPath();

    CProfile();                           // the default path
    explicit CProfile(std::string path);  // another file (the converter's --profile)

    const std::string& GetPath() const { return m_strPath; }

    // The stored string, or defaultValue when the entry (or the file) is missing.
    // Every call reads the file as it is now, so edits between two calls are seen.
    // Section and key are found without regard to letter case, as in a Windows
    // profile file; an exact match is preferred.
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const;

    // The keys of a section as stored, in name order (empty when the section is
    // missing).
    std::vector<std::string> GetSectionKeys(const std::string& section) const;

    // Stores one entry, creating the folder and the file when needed. Other
    // sections and keys are kept. False when the file could not be read or
    // written, or when one line cannot hold the entry: a line break in any of the
    // three, '=' in the key, ']' in the section, or blanks at the ends of a name.
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

    // Removes a whole section (for rewriting a list such as the recent files). False
    // when the file could not be written.
    bool RemoveSection(const std::string& section);

private:
    std::string m_strPath;
};
