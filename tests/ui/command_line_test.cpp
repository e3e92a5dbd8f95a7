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
        QTest::newRow("a name like an option") << QStringList{"vexo", "-x.pct"} << int(CommandLine::kError) << QString();
        QTest::newRow("-v is no option") << QStringList{"vexo", "-v"} << int(CommandLine::kError) << QString();
        QTest::newRow("a lone dash") << QStringList{"vexo", "-"} << int(CommandLine::kError) << QString();
        QTest::newRow("unknown long option") << QStringList{"vexo", "--zoom", "a.pct"} << int(CommandLine::kError)
                                             << QString();
        QTest::newRow("after --") << QStringList{"vexo", "--", "-x.pct"} << int(CommandLine::kRun) << "-x.pct";
        QTest::newRow("-- before a plain name") << QStringList{"vexo", "--", "a.pct"} << int(CommandLine::kRun)
                                                << "a.pct";
        QTest::newRow("--help after --") << QStringList{"vexo", "--", "--help"} << int(CommandLine::kRun) << "--help";
        QTest::newRow("-- alone") << QStringList{"vexo", "--"} << int(CommandLine::kRun) << QString();
        QTest::newRow("two") << QStringList{"vexo", "a", "b.pct"} << int(CommandLine::kError) << QString();
        QTest::newRow("two after --") << QStringList{"vexo", "--", "a", "-b"} << int(CommandLine::kError) << QString();
        QTest::newRow("help and a file") << QStringList{"vexo", "--help", "b.pct"} << int(CommandLine::kError)
                                         << QString();
        QTest::newRow("help and version") << QStringList{"vexo", "-h", "-V"} << int(CommandLine::kError) << QString();
        QTest::newRow("empty") << QStringList{"vexo", ""} << int(CommandLine::kError) << QString();
        QTest::newRow("help") << QStringList{"vexo", "--help"} << int(CommandLine::kHelp) << QString();
        QTest::newRow("-h") << QStringList{"vexo", "-h"} << int(CommandLine::kHelp) << QString();
        QTest::newRow("version") << QStringList{"vexo", "--version"} << int(CommandLine::kVersion) << QString();
        QTest::newRow("-V") << QStringList{"vexo", "-V"} << int(CommandLine::kVersion) << QString();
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
        if (action == CommandLine::kVersion) QCOMPARE(line.message, QStringLiteral("vexo " VEXO_PROJECT_VERSION "\n"));
    }

    void startsWithTheFileShown() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 7, 5), "start.pct");
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        QVERIFY(app.GetMainWnd()->isVisible());
        QVERIFY(app.GetMainWnd()->acceptDrops());
        QCOMPARE(app.GetMainWnd()->m_wndStatusBar->GetPaneText(1), QStringLiteral("Size 7 x 5 Bits 8"));
    }

    void aFileThatCannotBeOpenedEndsStartUpWithoutAWindow() {
        TempDir dir;
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(dir.File("missing.pct"));
        QVERIFY(shown.opened);
        CVexoApp& app = shown.app;
        QVERIFY(app.GetMainWnd() == nullptr);
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY(messages.Texts()[0].contains(QStringLiteral("missing.pct")));
        QVERIFY(app.GetRecentFiles().isEmpty());
    }

    // The real program, with the environment of a session without any display:
    // answers and usage errors need none, and starting the window says so in one line.
    void theProgramAnswersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("errStart");
        const QString version = QStringLiteral("vexo " VEXO_PROJECT_VERSION "\n");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("-V") << QStringList{"-V"} << 0 << version << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QStringLiteral("usage: vexo [FILE]\n") << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QStringLiteral("usage: vexo [FILE]\n") << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 2 << QString() << QStringLiteral("vexo: unknown option '-v'");
        QTest::newRow("a Qt option") << QStringList{"-platform", "offscreen"} << 2 << QString()
                                     << QStringLiteral("vexo: unknown option '-platform'");
        QTest::newRow("two files") << QStringList{"one.pct", "two.pct"} << 2 << QString()
                                   << QStringLiteral("vexo: expected at most one file name");
        QTest::newRow("no file") << QStringList{} << 1 << QString() << QStringLiteral("vexo: no display");
        QTest::newRow("a file after --") << QStringList{"--", "-v"} << 1 << QString()
                                         << QStringLiteral("vexo: no display");
    }
    void theProgramAnswersWithoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, errStart);
        const std::string vexo = testsupport::BinDir() + "/vexo";
        if (!testsupport::FileExists(vexo)) QSKIP("the vexo program is not built");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
        process.setProcessEnvironment(env);
        process.start(Q(vexo), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        if (out.isEmpty()) {
            QCOMPARE(stdOut, QString());
        } else {
            QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
        }
        if (errStart.isEmpty()) {
            QCOMPARE(stdErr, QString());
        } else {
            QVERIFY2(stdErr.startsWith(errStart), qPrintable(stdErr));
            if (status == 1) QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);  // one line, no trace of Qt's own
        }
    }

    // A display that is named but cannot be reached: one line and status 1, not Qt's abort.
    void theProgramSaysSoWhenTheDisplayCannotBeReached() {
        const std::string vexo = testsupport::BinDir() + "/vexo";
        if (!testsupport::FileExists(vexo)) QSKIP("the vexo program is not built");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9173"));  // no server listens there
        process.setProcessEnvironment(env);
        process.start(Q(vexo), {});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(stdErr.startsWith(QStringLiteral("vexo: cannot open a display")), qPrintable(stdErr));
        QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);
    }

    // Both programs report the project's one number.
    void bothProgramsReportOneVersion() {
        const std::string convert = testsupport::BinDir() + "/vexo-convert";
        if (!testsupport::FileExists(convert)) QSKIP("the vexo-convert program is not built");
        QProcess process;
        process.start(Q(convert), {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()),
                 QStringLiteral("vexo-convert " VEXO_PROJECT_VERSION "\n"));
        QCOMPARE(VersionText(), QStringLiteral(VEXO_PROJECT_VERSION));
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
        QVERIFY(testsupport::FileExists(prefix.File("share/man/man1/vexo.1")));
        QVERIFY(testsupport::FileExists(prefix.File("share/man/man1/vexo-convert.1")));
        QFile desktop(Q(prefix.File("share/applications/vexo.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Exec=vexo %f")));
        QVERIFY(lines.contains(QStringLiteral("Icon=vexo")));
        QVERIFY(lines.contains(QStringLiteral("MimeType=image/x-pict;")));
        // The shared MIME database already knows image/x-pict; no system-wide pattern of ours.
        QVERIFY(!QFileInfo::exists(Q(prefix.File("share/mime"))));
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const std::string path = prefix.File("share/icons/hicolor/" + std::to_string(size) + "x" +
                                                 std::to_string(size) + "/apps/vexo.png");
            QCOMPARE(QImage(Q(path)).size(), QSize(size, size));
        }
        QFile svg(Q(prefix.File("share/icons/hicolor/scalable/apps/vexo.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));

        const std::string metainfo = prefix.File("share/metainfo/org.vexo.Vexo.metainfo.xml");
        QFile info(Q(metainfo));
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QByteArray infoText = info.readAll();
        QVERIFY(infoText.contains("<launchable type=\"desktop-id\">vexo.desktop</launchable>"));
        QVERIFY(infoText.contains("<release version=\"" VEXO_PROJECT_VERSION "\""));

        // The desktop's own checkers accept both files (each where it is installed).
        if (testsupport::HaveProgram("desktop-file-validate")) {
            QCOMPARE(testsupport::RunCommand("desktop-file-validate '" + prefix.File("share/applications/vexo.desktop") +
                                             "'"),
                     0);
        } else {
            qWarning("desktop-file-validate (desktop-file-utils) is not installed: the desktop entry is not checked");
        }
        if (testsupport::HaveProgram("appstreamcli")) {
            QCOMPARE(testsupport::RunCommand("appstreamcli validate --no-net '" + metainfo + "'"), 0);
        } else {
            qWarning("appstreamcli (appstream) is not installed: the metainfo file is not checked");
        }
    }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
