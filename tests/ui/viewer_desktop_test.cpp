// The viewer as a desktop program: every menu item in its place does what it says,
// chosen and by each key it shows (checked by what it does), the window paints while a
// 100-megapixel picture loads, a folder on the command line, browsing past a file
// that fails, Save As in the format its name asks for, the window's place kept
// across runs, and status panes that never cut their texts.
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/profile.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/ui/load_paints.h"
#include "tests/ui/ui_test_util.h"
#include "ui/auto_conversion_dlg.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;
using uitest::ShowActive;

namespace {

// Every item of every menu (sub-menus included) that has a key.
void CollectKeyedItems(const QMenu* menu, std::vector<QAction*>& out) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) CollectKeyedItems(action->menu(), out);
        if (!action->isSeparator() && !action->shortcut().isEmpty()) out.push_back(action);
    }
}

}  // namespace

class ViewerDesktopTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;

private slots:
    void init() { m_profile.Reset(); }

    // Every item of every menu, in its place, has the effect it names: chosen from
    // the menu, and again by each key it shows, pressed on the window. Items no class
    // handles are greyed. An item or a key without a check here fails, so the menus
    // and this table cannot drift apart.
    void everyMenuItemAndEachOfItsKeysDoWhatItSays() {
        TempDir dir;
        for (const char* name : {"a.pct", "b.pct", "c.pct"}) WriteFileBytes(dir.File(name), uitest::PixelMapPict(32, 40, 30));
        const std::string first = dir.File("a.pct");

        struct Effect {
            std::function<void(CVexoApp&)> before;  // puts the window where the item shows its effect
            std::function<bool(CVexoApp&)> after;
        };
        uitest::FileDialogAnswer dialogs;  // every file dialog cancelled, each request kept
        size_t requestsBefore = 0;
        QString modalClass;
        std::unique_ptr<uitest::ModalCloser> closer;
        const auto fileDialog = [&](bool open) {
            return Effect{[&](CVexoApp&) { requestsBefore = dialogs.Requests().size(); },
                          [&, open](CVexoApp&) {
                              return dialogs.Requests().size() == requestsBefore + 1 && dialogs.Requests().back().open == open;
                          }};
        };
        const auto modalDialog = [&](const char* className) {
            return Effect{[&](CVexoApp&) {
                              modalClass.clear();
                              closer = std::make_unique<uitest::ModalCloser>(
                                  [&](QWidget* modal) { modalClass = QString::fromLatin1(modal->metaObject()->className()); });
                          },
                          [&, className](CVexoApp&) { return modalClass == QLatin1String(className); }};
        };
        const auto showing = [&](const char* name) {
            return [&, name](CVexoApp& app) { return app.GetDocument()->GetPathName() == Q(dir.File(name)); };
        };
        const std::map<QString, Effect> effects = {
            {"new", {nullptr, [](CVexoApp& app) { return app.GetDocument()->m_image.Empty() &&
                                                         app.GetDocument()->GetTitle() == UntitledText(); }}},
            {"open", fileDialog(true)},
            {"save", fileDialog(false)},
            {"conversion", modalDialog("CAutoConversionDlg")},
            {"recent", {[](CVexoApp& app) { app.GetMainWnd()->GetCommand(ID_FILE_NEW)->trigger(); }, showing("a.pct")}},
            {"exit", {nullptr, [](CVexoApp& app) { return !app.GetMainWnd()->isVisible(); }}},
            {"copy picture", {[](CVexoApp&) { QGuiApplication::clipboard()->clear(); },
                              [](CVexoApp&) { return QGuiApplication::clipboard()->image().size() == QSize(40, 30); }}},
            {"toolbar", {nullptr, [](CVexoApp& app) { return app.GetMainWnd()->m_wndToolBar->isHidden(); }}},
            {"status bar", {nullptr, [](CVexoApp& app) { return app.GetMainWnd()->m_wndStatusBar->isHidden(); }}},
            {"zoom in", {nullptr, [](CVexoApp& app) { return app.GetView()->GetZoom() > 1.01; }}},
            {"zoom out", {nullptr, [](CVexoApp& app) { return app.GetView()->GetZoom() < 0.99; }}},
            {"actual size", {[](CVexoApp& app) { app.GetView()->SetZoom(3, QPointF()); },
                             [](CVexoApp& app) { return app.GetView()->GetZoom() == 1.0; }}},
            {"fit", {nullptr, [](CVexoApp& app) { return app.GetView()->IsFitting(); }}},
            {"full screen", {nullptr, [](CVexoApp& app) { return app.GetMainWnd()->IsFullScreen(); }}},
            {"next", {nullptr, showing("b.pct")}},
            {"previous", {[&](CVexoApp& app) { app.OpenDocumentFile(Q(dir.File("c.pct"))); }, showing("b.pct")}},
            {"about", modalDialog("CAboutDlg")},
        };
        // Each menu of the bar in order, item by item ("-" a separator, "greyed" an
        // item no class handles), with a picture open; its file is then the one
        // recent file. The bar ends with a command of its own.
        const std::vector<QStringList> menus = {
            {"new", "open", "save", "save", "-", "conversion", "-", "greyed", "greyed", "greyed", "-", "recent", "-", "exit"},
            {"greyed", "-", "greyed", "greyed", "greyed", "-", "copy picture"},
            {"toolbar", "status bar", "-", "zoom in", "zoom out", "actual size", "fit", "-", "full screen"},
            {"next", "previous"},
            {"greyed", "greyed", "-", "about"},
        };
        const QString barCommand = QStringLiteral("conversion");

        // The item at `place` (menu, item; item -1: the bar's own entry) of a viewer.
        const auto itemOf = [&](CVexoApp& app, size_t menu, int item) -> QAction* {
            const QList<QAction*> bar = app.GetMainWnd()->menuBar()->actions();
            if (menu >= static_cast<size_t>(bar.size())) return nullptr;
            if (item < 0) return bar[menu];
            QList<QAction*> shown;
            for (QAction* action : bar[menu]->menu()->actions())
                if (action->isVisible()) shown << action;
            return item < shown.size() ? shown[item] : nullptr;
        };
        // A fresh viewer on the first picture, with the item's effect checked to be
        // absent before `act` and present after it.
        const auto check = [&](const QString& what, const QString& name, const std::function<void(CVexoApp&)>& act) {
            m_profile.Reset();
            uitest::OpenedPicture shown(first);
            CVexoApp& app = shown.app;
            uitest::ShowActive(app.GetMainWnd());
            const Effect& effect = effects.at(name);
            if (effect.before) effect.before(app);
            QVERIFY2(!effect.after(app), qPrintable(what + QStringLiteral(": already so before")));
            act(app);
            QTRY_VERIFY2(effect.after(app), qPrintable(what));
            closer.reset();
        };
        std::set<QString> effectsSeen;
        const auto checkItem = [&](size_t menu, int item, const QString& name) {
            const QString where = QStringLiteral("menu %1 item %2 (%3)").arg(menu).arg(item).arg(name);
            std::vector<QKeySequence> keys;
            {
                m_profile.Reset();
                uitest::OpenedPicture probe(first);
                QAction* action = itemOf(probe.app, menu, item);
                QVERIFY2(action != nullptr, qPrintable(where));
                if (name == QLatin1String("-")) {
                    QVERIFY2(action->isSeparator(), qPrintable(where));
                    return;
                }
                QVERIFY2(!action->isSeparator() && action->menu() == nullptr, qPrintable(where));
                if (name == QLatin1String("greyed")) {
                    QVERIFY2(!action->isEnabled(), qPrintable(where));
                    return;
                }
                QVERIFY2(action->isEnabled(), qPrintable(where));
                for (const QKeySequence& key : action->shortcuts()) keys.push_back(key);
            }
            effectsSeen.insert(name);
            check(where, name, [&](CVexoApp& app) { itemOf(app, menu, item)->trigger(); });
            for (const QKeySequence& key : keys) {
                const QString pressed = where + QStringLiteral(" by ") + key.toString(QKeySequence::PortableText);
                check(pressed, name, [&](CVexoApp& app) { QTest::keySequence(app.GetMainWnd(), key); });
            }
        };
        for (size_t menu = 0; menu < menus.size(); ++menu) {
            for (int item = 0; item < menus[menu].size(); ++item) {
                checkItem(menu, item, menus[menu][item]);
                if (QTest::currentTestFailed()) return;
            }
            // Nothing more in that menu than the table holds.
            m_profile.Reset();
            uitest::OpenedPicture probe(first);
            QVERIFY2(itemOf(probe.app, menu, int(menus[menu].size())) == nullptr, qPrintable(QString::number(menu)));
        }
        checkItem(menus.size(), -1, barCommand);
        {
            uitest::OpenedPicture probe(first);
            QCOMPARE(probe.Frame()->menuBar()->actions().size(), qsizetype(menus.size() + 1));
        }
        QCOMPARE(effectsSeen.size(), effects.size());  // no check in the table goes unused
    }

    // The manual's KEYS section names every key the menus show.
    void theManualListsEveryMenuKey() {
        QFile page(QStringLiteral(VEXO_SOURCE_DIR "/ui/vexo.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        const qsizetype keys = text.indexOf(QStringLiteral(".SH KEYS"));
        QVERIFY(keys >= 0);
        const QString section = text.mid(keys, text.indexOf(QStringLiteral(".SH "), keys + 1) - keys);
        QStringList named;
        for (const QString& line : section.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QStringLiteral(".B"))) continue;
            // The keys are the words of the line, between the quoted separators.
            for (QString word : line.section(QLatin1Char(' '), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                named << word.remove(QLatin1Char('"')).remove(QLatin1Char(','));
        }
        CVexoApp app;
        app.InitInstance(QString());
        std::vector<QAction*> keyed;
        for (QAction* top : app.GetMainWnd()->menuBar()->actions())
            if (top->menu() != nullptr) CollectKeyedItems(top->menu(), keyed);
        QVERIFY(keyed.size() >= 12);
        for (QAction* action : keyed) {
            for (const QKeySequence& key : action->shortcuts()) {
                const QString shown = key.toString(QKeySequence::PortableText);
                QVERIFY2(named.contains(shown), qPrintable(shown + QStringLiteral(" not in ") + named.join(QLatin1Char('|'))));
            }
        }
    }

    // While a 10000 x 10000 picture is read and decoded, the window goes on painting
    // and says what it is loading; the picture is on show once it is done.
    void theWindowPaintsWhileAHundredMegapixelPictureLoads() {
        TempDir dir;
        const std::string small = dir.File("small.pct");
        const std::string huge = dir.File("huge.pct");
        WriteFileBytes(small, uitest::PixelMapPict(8, 20, 20));
        WriteFileBytes(huge, uitest::FlatIndexedPict(10000, 10000));
        uitest::OpenedPicture shown(small);
        CVexoApp& app = shown.app;
        ShowActive(app.GetMainWnd());
        CVexoView* view = app.GetView();

        uitest::LoadPaints paints(app.GetDocument(), view);
        QElapsedTimer loading;
        loading.start();
        QVERIFY(app.OpenDocumentFile(Q(huge)) != nullptr);
        const qint64 milliseconds = loading.elapsed();
        paints.Stop();
        qInfo("100-megapixel load: %lld ms, %d paints of the window meanwhile", milliseconds, paints.whileLoading);
        QVERIFY2(paints.whileLoading >= 2, qPrintable(QString::number(paints.whileLoading)));
        QVERIFY(paints.busyShown);
        QVERIFY(!view->IsBusy());
        QCOMPARE(app.GetDocument()->m_nWidth, 10000);
        QCOMPARE(app.GetDocument()->m_nHeight, 10000);
        QCOMPARE(view->GetDisplayImage().size(), QSize(10000, 10000));
        QCOMPARE(QColor(view->GetDisplayImage().pixel(9999, 9999)), QColor(200, 200, 200));
    }

    // A folder named on the command line opens its first picture in natural order.
    void aFolderOnTheCommandLineOpensItsFirstPicture() {
        TempDir dir;
        WriteFileBytes(dir.File("m10.pct"), uitest::PixelMapPict(8, 4, 4));
        WriteFileBytes(dir.File("m2.pict"), uitest::PixelMapPict(8, 6, 5));
        WriteFileBytes(dir.File("a.txt"), {'x'});
        uitest::OpenedPicture shown(dir.path());
        CVexoApp& app = shown.app;
        QVERIFY(app.GetMainWnd() != nullptr);
        QCOMPARE(app.GetDocument()->GetPathName(), Q(dir.File("m2.pict")));
        QCOMPARE(app.GetDocument()->m_nWidth, 6);

        // A folder without pictures: an empty window that says so.
        TempDir empty;
        uitest::OpenedPicture noneShown(empty.path());
        CVexoApp& none = noneShown.app;
        QVERIFY(none.GetMainWnd() != nullptr);
        QVERIFY(none.GetDocument()->m_image.Empty());
        QVERIFY(none.GetView()->LoadErrorText().contains(QStringLiteral("holds no PICT pictures")));
    }

    // A broken file met while browsing: the picture on show stays, a line names the
    // file and the reason, the next step goes past it, and it never enters the list.
    void browsingPastABrokenFileKeepsThePictureAndGoesOn() {
        TempDir dir;
        WriteFileBytes(dir.File("a.pct"), uitest::PixelMapPict(8, 7, 7));
        WriteFileBytes(dir.File("b.pct"), std::vector<uint8_t>(700, 0x5A));
        WriteFileBytes(dir.File("c.pct"), uitest::PixelMapPict(32, 9, 9));
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(dir.File("a.pct"));
        CVexoApp& app = shown.app;
        app.OnBrowseFolder(+1);
        QCOMPARE(app.GetDocument()->GetPathName(), Q(dir.File("a.pct")));
        QCOMPARE(app.GetDocument()->m_nWidth, 7);
        QCOMPARE(app.GetView()->NoticeText(), QStringLiteral("b.pct\nFile Invalid 12: a text file"));
        QVERIFY(!app.GetView()->GetDisplayImage().isNull());
        app.OnBrowseFolder(+1);
        QCOMPARE(app.GetDocument()->GetPathName(), Q(dir.File("c.pct")));
        QVERIFY(app.GetView()->NoticeText().isEmpty());
        QCOMPARE(app.GetRecentFiles(), QStringList({Q(dir.File("c.pct")), Q(dir.File("a.pct"))}));
        QVERIFY(messages.Texts().isEmpty());
    }

    // Save As writes what the name asks for: .jpg the picture's JPEG data (read back
    // by libjpeg-turbo), refused for a picture without any; other names refused.
    void saveAsWritesTheFormatItsNameAsksFor() {
        TempDir dir;
        const std::string jpegPicture = dir.File("bands.pct");
        WriteFileBytes(jpegPicture, uitest::JpegPict(32, 24, {16, 8}));
        const std::string pixels = dir.File("pixels.pct");
        WriteFileBytes(pixels, uitest::PixelMapPict(8, 5, 3));
        MessageBoxRecorder messages;
        uitest::OpenedPicture shown(jpegPicture);
        CVexoApp& app = shown.app;
        {
            uitest::FileDialogAnswer answer(Q(dir.File("out.jpg")));
            app.GetDocument()->OnFileSaveAs();
            QCOMPARE(answer.Requests().back().filter,
                     QStringLiteral("BMP picture (*.bmp)|*.bmp|PNG picture (*.png)|*.png|JPEG picture, not decoded (*.jpg)|*.jpg;*.jpeg"));
        }
        const oracle::DecodeResult decoded = oracle::DecodeJpeg(ReadFileBytes(dir.File("out.jpg")));
        QVERIFY2(decoded.ok, decoded.message.c_str());
        QCOMPARE(decoded.image.width, 32);
        QCOMPARE(decoded.image.height, 24);
        QVERIFY(messages.Texts().isEmpty());

        app.OpenDocumentFile(Q(pixels));
        for (const char* name : {"refused.jpg", "refused.gif"}) {
            uitest::FileDialogAnswer answer(Q(dir.File(name)));
            app.GetDocument()->OnFileSaveAs();
            QCOMPARE(answer.Requests().back().filter, SaveFilterText());
            QVERIFY(!QFile::exists(Q(dir.File(name))));
        }
        QCOMPARE(messages.Texts().size(), 2);
        QVERIFY(messages.Texts()[0].contains(QStringLiteral(".bmp or .png")));
        // A name without extension is the BMP.
        uitest::FileDialogAnswer answer(Q(dir.File("plain")));
        app.GetDocument()->OnFileSaveAs();
        QCOMPARE(ReadFileBytes(dir.File("plain")).size(), size_t(1078 + 8 * 3));
    }

    // The window opens where and as large as it was closed, maximised if it was.
    void theWindowsPlaceIsKept() {
        TempDir dir;
        WriteFileBytes(dir.File("p.pct"), uitest::PixelMapPict(8, 30, 20));
        {
            uitest::OpenedPicture shown(dir.File("p.pct"));
            CVexoApp& app = shown.app;
            app.GetMainWnd()->setGeometry(40, 50, 620, 410);
            QTRY_COMPARE(app.GetMainWnd()->size(), QSize(620, 410));
            app.GetMainWnd()->close();
        }
        {
            uitest::OpenedPicture shown(dir.File("p.pct"));
            CVexoApp& app = shown.app;
            QCOMPARE(app.GetMainWnd()->size(), QSize(620, 410));
            QCOMPARE(app.GetMainWnd()->geometry().topLeft(), QPoint(40, 50));
            QVERIFY(!app.GetMainWnd()->isMaximized());
            app.GetMainWnd()->showMaximized();
            QTRY_VERIFY(app.GetMainWnd()->isMaximized());
            app.GetMainWnd()->close();
        }
        CVexoApp app;
        app.InitInstance(QString());
        QTRY_VERIFY(app.GetMainWnd()->isMaximized());
        // The size it goes back to when no longer maximised is the one it had.
        app.GetMainWnd()->showNormal();
        QTRY_COMPARE(app.GetMainWnd()->size(), QSize(620, 410));
    }

    // A narrow window never cuts the size, zoom or place texts: the title gives way.
    void statusPanesKeepTheirTexts() {
        TempDir dir;
        WriteFileBytes(dir.File("a picture with a rather long name.pct"), uitest::PixelMapPict(8, 300, 200));
        uitest::OpenedPicture shown(dir.File("a picture with a rather long name.pct"));
        CVexoApp& app = shown.app;
        CMainFrame* frame = shown.ShowActive();
        frame->resize(420, 300);
        QTRY_VERIFY(frame->width() <= 700);
        for (QLabel* pane : frame->m_wndStatusBar->findChildren<QLabel*>()) {
            if (pane->text().isEmpty() || pane->text() == app.GetView()->StatusTitleText()) continue;
            QVERIFY2(pane->width() >= pane->fontMetrics().horizontalAdvance(pane->text()), qPrintable(pane->text()));
        }
    }
};

QTEST_MAIN(ViewerDesktopTest)

#include "viewer_desktop_test.moc"
