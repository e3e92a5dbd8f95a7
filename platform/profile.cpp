#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cstdlib>

namespace {

QString ToQ(const std::string& s) { return QString::fromStdString(s); }

// The name in `names` equal to `wanted`: exactly if there is one, else without
// regard to ASCII case; empty when none.
QString FindName(const QStringList& names, const QString& wanted) {
    if (names.contains(wanted)) return wanted;
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
    }
    return QString();
}

QString FindGroup(QSettings& settings, const std::string& section) {
    return FindName(settings.childGroups(), ToQ(section));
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
    // A fresh QSettings per call: it reads the file again when it changed.
    QSettings settings(ToQ(m_strPath), QSettings::IniFormat);
    const QString group = FindGroup(settings, section);
    if (group.isEmpty()) return defaultValue;
    settings.beginGroup(group);
    const QString name = FindName(settings.childKeys(), ToQ(key));
    if (name.isEmpty()) return defaultValue;
    const QVariant value = settings.value(name);
    // An INI value holding commas comes back as a list; the profile means the text.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

std::vector<std::string> CProfile::GetSectionKeys(const std::string& section) const {
    std::vector<std::string> keys;
    QSettings settings(ToQ(m_strPath), QSettings::IniFormat);
    const QString group = FindGroup(settings, section);
    if (group.isEmpty()) return keys;
    settings.beginGroup(group);
    for (const QString& name : settings.childKeys()) keys.push_back(name.toStdString());
    return keys;
}

bool CProfile::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    QDir().mkpath(QFileInfo(ToQ(m_strPath)).absolutePath());
    QSettings settings(ToQ(m_strPath), QSettings::IniFormat);
    QString group = FindGroup(settings, section);
    if (group.isEmpty()) group = ToQ(section);
    settings.beginGroup(group);
    QString name = FindName(settings.childKeys(), ToQ(key));
    if (name.isEmpty()) name = ToQ(key);
    settings.setValue(name, ToQ(value));
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CProfile::RemoveSection(const std::string& section) {
    QSettings settings(ToQ(m_strPath), QSettings::IniFormat);
    const QString group = FindGroup(settings, section);
    if (group.isEmpty()) return true;
    settings.remove(group);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
