// vexo [FILE]: the arguments, and start-up with a file, without one, and with a
// file that cannot be opened.
#include <QtTest>

#include "tests/ui/ui_test_util.h"
#include "ui/command_line.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;

class CommandLineTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

private slots:
    void init() { m_profile.Reset(); }

    void parsesAtMostOneFileName_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QStringList{"vexo"} << int(CommandLine::kRun) << QString();
        QTest::newRow("one") << QStringList{"vexo", "a picture.pct"} << int(CommandLine::kRun) << "a picture.pct";
        QTest::newRow("a name like an option") << QStringList{"vexo", "-x.pct"} << int(CommandLine::kRun) << "-x.pct";
        QTest::newRow("two") << QStringList{"vexo", "a", "b.pct"} << int(CommandLine::kError) << QString();
        QTest::newRow("help and a file") << QStringList{"vexo", "--help", "b.pct"} << int(CommandLine::kError)
                                         << QString();
        QTest::newRow("empty") << QStringList{"vexo", ""} << int(CommandLine::kError) << QString();
        QTest::newRow("help") << QStringList{"vexo", "--help"} << int(CommandLine::kHelp) << QString();
        QTest::newRow("version") << QStringList{"vexo", "--version"} << int(CommandLine::kVersion) << QString();
    }
    void parsesAtMostOneFileName() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        const CommandLine line = ParseCommandLine(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.fileName, file);
        QCOMPARE(line.message.isEmpty(), action == CommandLine::kRun);
        if (action == CommandLine::kError || action == CommandLine::kHelp)
            QVERIFY(line.message.contains(QStringLiteral("usage: vexo [FILE]")));
    }

    void startsWithTheFileShown() {
        TempDir dir;
        const std::string path = dir.File("start.pct");
        WriteFileBytes(path, uitest::PixelMapPict(8, 7, 5));
        CVexoApp app;
        QVERIFY(app.InitInstance(Q(path)));
        QVERIFY(app.GetMainWnd()->isVisible());
        QVERIFY(app.GetMainWnd()->acceptDrops());
        QCOMPARE(app.GetMainWnd()->m_wndStatusBar->GetPaneText(1), QStringLiteral("Size 7 x 5 Bits 8"));
    }

    void aFileThatCannotBeOpenedEndsStartUpWithoutAWindow() {
        TempDir dir;
        MessageBoxRecorder messages;
        CVexoApp app;
        QVERIFY(app.InitInstance(Q(dir.File("missing.pct"))));
        QVERIFY(app.GetMainWnd() == nullptr);
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY(messages.Texts()[0].contains(QStringLiteral("missing.pct")));
        QVERIFY(app.GetRecentFiles().isEmpty());
    }

    void theProgramRefusesASecondArgument() {
        const std::string vexo = testsupport::BinDir() + "/vexo";
        if (!testsupport::FileExists(vexo)) QSKIP("the vexo program is not built");
        QProcess process;
        process.setProcessEnvironment([] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            return env;
        }());
        process.start(Q(vexo), {QStringLiteral("one.pct"), QStringLiteral("two.pct")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(QStringLiteral("usage: vexo [FILE]")));
        process.start(Q(vexo), {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), QStringLiteral("vexo 1.0\n"));
    }

    void installPutsTheProgramsAndTheDesktopEntryInTheUsualPlaces() {
        const std::string buildDir = testsupport::BinDir() + "/..";
        if (!testsupport::HaveProgram("cmake") || !testsupport::FileExists(testsupport::BinDir() + "/vexo"))
            QSKIP("cmake or the built programs are not here");
        TempDir prefix;
        QCOMPARE(testsupport::RunCommand("cmake --install '" + buildDir + "' --prefix '" + prefix.path() + "' >/dev/null"),
                 0);
        QVERIFY(QFileInfo(Q(prefix.File("bin/vexo"))).isExecutable());
        QVERIFY(QFileInfo(Q(prefix.File("bin/vexo-convert"))).isExecutable());
        QFile desktop(Q(prefix.File("share/applications/vexo.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Exec=vexo %f")));
        QVERIFY(lines.contains(QStringLiteral("Icon=vexo")));
        QVERIFY(lines.contains(QStringLiteral("MimeType=image/x-pict;")));
        const QImage icon(Q(prefix.File("share/icons/hicolor/32x32/apps/vexo.png")));
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(testsupport::FileExists(prefix.File("share/mime/packages/vexo-pict.xml")));
    }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
