// The recent-file list: the last four files in order, kept in the profile across
// restarts, shown in the File menu, and an entry that no longer opens dropped.
#include <QAction>
#include <QFile>
#include <QtTest>

#include "base/limits.h"
#include "platform/profile.h"
#include "tests/ui/ui_test_util.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;

namespace {
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
}  // namespace

class RecentFilesTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs
    std::unique_ptr<TempDir> m_dir;

    QString Picture(const char* name) {
        const std::string path = m_dir->File(name);
        if (!testsupport::FileExists(path)) WriteFileBytes(path, uitest::PixelMapPict(8, 4, 4));
        return Q(path);
    }
    static QStringList MenuEntries(CVexoApp& app) {
        QStringList texts;
        for (int i = 0; i < kRecentFileCount; ++i) {
            QAction* entry = app.GetMainWnd()->GetCommand(ID_FILE_MRU_FILE1 + i);
            if (entry->isVisible()) texts << entry->text();
        }
        return texts;
    }

private slots:
    void init() {
        m_profile.Reset();
        m_dir = std::make_unique<TempDir>();
    }

    void holdsTheLastFourInOrderAndSurvivesARestart() {
        const QStringList files = {Picture("1.pct"), Picture("2.pct"), Picture("3.pct"), Picture("4.pct"),
                                   Picture("5.pct")};
        {
            CVexoApp app;
            app.InitInstance(QString());
            QVERIFY(app.GetRecentFiles().isEmpty());
            for (const QString& file : files) QVERIFY(app.OpenDocumentFile(file) != nullptr);
            const QStringList expected = {files[4], files[3], files[2], files[1]};
            QCOMPARE(app.GetRecentFiles(), expected);
            // Opening a listed file again moves it to the top.
            app.OpenDocumentFile(files[2]);
            QCOMPARE(app.GetRecentFiles(), (QStringList{files[2], files[4], files[3], files[1]}));
            QCOMPARE(MenuEntries(app).size(), 4);
            QVERIFY(MenuEntries(app)[0].startsWith(QStringLiteral("&1 ")));
            QVERIFY(MenuEntries(app)[0].endsWith(QStringLiteral("3.pct")));
            QVERIFY(MenuEntries(app)[3].startsWith(QStringLiteral("&4 ")));
            QCOMPARE(app.GetMainWnd()->GetCommand(ID_FILE_MRU_FILE1)->statusTip(), QStringLiteral("Open this document"));
        }
        // A new run reads the list from the profile file's own section.
        CProfile profile;
        QCOMPARE(Q(profile.GetProfileString("Recent File List", "File1", "")), files[2]);
        QCOMPARE(Q(profile.GetProfileString("Recent File List", "File4", "")), files[1]);
        QCOMPARE(Q(profile.GetProfileString("Recent File List", "File5", "none")), QStringLiteral("none"));
        // The section is written as a plain profile shows it, not in an escaped form.
        QFile ini(Q(profile.GetPath()));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY2(text.contains("[Recent File List]\nFile1=" + files[2].toUtf8() + "\nFile2=" + files[4].toUtf8() + "\n"),
                 text.constData());
        CVexoApp again;
        again.InitInstance(QString());
        QCOMPARE(again.GetRecentFiles(), (QStringList{files[2], files[4], files[3], files[1]}));
        QCOMPARE(MenuEntries(again).size(), 4);

        // Choosing an entry opens it.
        again.GetMainWnd()->GetCommand(ID_FILE_MRU_FILE1 + 2)->trigger();
        QCOMPARE(again.GetDocument()->GetPathName(), files[3]);
        QCOMPARE(again.GetRecentFiles().first(), files[3]);
    }

    void relativeNamesAreListedWhole() {
        const QString file = Picture("relative.pct");
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(Q(m_dir->path()));
        uitest::OpenedPicture shown(std::string("relative.pct"));  // as typed, relative to the folder
        CVexoApp& app = shown.app;
        QDir::setCurrent(cwd);
        QCOMPARE(app.GetRecentFiles(), QStringList{file});
        QCOMPARE(app.GetDocument()->GetPathName(), file);
    }

    void anEntryThatNoLongerOpensLeavesTheList() {
        const QString kept = Picture("kept.pct");
        const QString gone = Picture("gone.pct");
        MessageBoxRecorder messages;
        CVexoApp app;
        app.InitInstance(QString());
        app.OpenDocumentFile(kept);
        app.OpenDocumentFile(gone);
        QFile::remove(gone);
        app.GetMainWnd()->GetCommand(ID_FILE_MRU_FILE1)->trigger();
        QVERIFY(messages.Texts().isEmpty());
        QCOMPARE(app.GetView()->NoticeText(), QStringLiteral("gone.pct\nthe file or folder does not exist"));
        QCOMPARE(app.GetRecentFiles(), QStringList{kept});
        QCOMPARE(MenuEntries(app).size(), 1);
        // The picture on show stays.
        QCOMPARE(app.GetDocument()->GetTitle(), QStringLiteral("gone.pct"));
    }

    void aSectionWrittenByHandIsRead() {
        // The section name as a person types it, spaces and all.
        QDir().mkpath(QFileInfo(Q(m_profile.IniPath())).absolutePath());
        QFile ini(Q(m_profile.IniPath()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Option]\next=bmp\n\n[Recent File List]\nFile1=/pictures/first one.pct\nFile2=/pictures/b.pic\n");
        ini.close();
        CVexoApp app;
        app.InitInstance(QString());
        QCOMPARE(app.GetRecentFiles(), (QStringList{"/pictures/first one.pct", "/pictures/b.pic"}));
    }

    // The list's lines change and nothing else: comments, blank lines, order,
    // other sections and keys we do not know stay byte for byte.
    void aHandWrittenProfileKeepsEveryOtherLine() {
        const QString picture = Picture("new.pct");
        const std::string head =
            "; Vexo settings, kept by hand\n"
            "# a second kind of comment\n"
            "\n"
            "[Option]\n"
            "; bmp decodes compressed pictures\n"
            "ext = bmp\n"
            "jpeg=single ; the rest of the line belongs to the value\n"
            "colour depth=unknown to the program\n"
            "\n"
            "[Recent File List]\n"
            "; kept by the viewer\n";
        const std::string tail =
            "\n"
            "  ; about the next section\n"
            "[Later]\n"
            "x=1\n";
        QDir().mkpath(QFileInfo(Q(m_profile.IniPath())).absolutePath());
        WriteFileBytes(m_profile.IniPath(), Bytes(head + "File1=/old/one.pct\nFile2 = /old/two.pct\n"
                                                                  "File3=/old/three.pct\n" + tail));
        const std::string opened = picture.toStdString();
        {
            CVexoApp app;
            app.InitInstance(QString());
            QCOMPARE(app.GetRecentFiles(), (QStringList{"/old/one.pct", "/old/two.pct", "/old/three.pct"}));
            QVERIFY(app.OpenDocumentFile(picture) != nullptr);
            QCOMPARE(Text(testsupport::ReadFileBytes(m_profile.IniPath())),
                     head + "File1=" + opened + "\nFile2=/old/one.pct\nFile3=/old/two.pct\nFile4=/old/three.pct\n" + tail);
            // An entry that no longer opens leaves the list, and its last line goes.
            MessageBoxRecorder messages;
            app.GetMainWnd()->GetCommand(ID_FILE_MRU_FILE1 + 1)->trigger();
            QCOMPARE(app.GetRecentFiles(), (QStringList{picture, "/old/two.pct", "/old/three.pct"}));
        }
        QCOMPARE(Text(testsupport::ReadFileBytes(m_profile.IniPath())),
                 head + "File1=" + opened + "\nFile2=/old/two.pct\nFile3=/old/three.pct\n" + tail);
        CProfile profile;
        QCOMPARE(profile.GetProfileString("Option", "jpeg", ""), std::string("single ; the rest of the line belongs to the value"));
    }

    void aHandEditedListSkipsGapsAndRepeats() {
        CProfile profile;
        profile.WriteProfileString("Recent File List", "File1", "/a.pct");
        profile.WriteProfileString("Recent File List", "File2", "");
        profile.WriteProfileString("Recent File List", "File3", "/a.pct");
        profile.WriteProfileString("Recent File List", "File4", "/b.pct");
        profile.WriteProfileString("Option", "ext", "bmp");
        CVexoApp app;
        app.InitInstance(QString());
        QCOMPARE(app.GetRecentFiles(), (QStringList{"/a.pct", "/b.pct"}));
        // Rewriting the list keeps the other sections.
        app.AddToRecentFileList(QStringLiteral("/c.pct"));
        QCOMPARE(profile.GetProfileString("Option", "ext", ""), std::string("bmp"));
        QCOMPARE(profile.GetProfileString("Recent File List", "File3", ""), std::string("/b.pct"));
        QCOMPARE(profile.GetProfileString("Recent File List", "File4", "none"), std::string("none"));
    }

    // A profile a few bytes short of the largest that is read: the list would push it
    // over, and then every reader would ignore it, settings and all. The viewer leaves
    // the file as it is and says so, once; opening goes on.
    void aListThatWouldMakeTheProfileTooLargeIsRefusedAndSaid() {
        const std::string head = "[Option]\next=bmp\n\n; padding\n;";
        std::string text = head;
        text.append(static_cast<size_t>(kMaxProfileBytes) - head.size() - 20, 'x');
        text += "\n";
        QDir().mkpath(QFileInfo(Q(m_profile.IniPath())).absolutePath());
        WriteFileBytes(m_profile.IniPath(), Bytes(text));
        MessageBoxRecorder messages;
        {
            CVexoApp app;
            app.InitInstance(QString());
            QVERIFY(app.OpenDocumentFile(Picture("first.pct")) != nullptr);
            QVERIFY(app.OpenDocumentFile(Picture("second.pct")) != nullptr);
        }
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY2(messages.Texts()[0].contains(QStringLiteral("recent-file list was not saved")),
                 qPrintable(messages.Texts()[0]));
        QVERIFY(messages.Texts()[0].contains(Q(m_profile.IniPath())));
        QCOMPARE(Text(testsupport::ReadFileBytes(m_profile.IniPath())), text);
        CProfile profile;
        QCOMPARE(profile.GetProfileString("Option", "ext", ""), std::string("bmp"));

        // With room to spare the list is written again.
        WriteFileBytes(m_profile.IniPath(), Bytes(head + "\n"));
        CVexoApp app;
        app.InitInstance(QString());
        QVERIFY(app.OpenDocumentFile(Picture("first.pct")) != nullptr);
        QCOMPARE(profile.GetProfileString("Recent File List", "File1", ""), m_dir->File("first.pct"));
        QCOMPARE(messages.Texts().size(), 1);
    }
};

QTEST_MAIN(RecentFilesTest)
#include "recent_files_test.moc"
