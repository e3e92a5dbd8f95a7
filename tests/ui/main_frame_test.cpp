// The main window: the stored menu texts, live and always-disabled commands, the
// toolbar and its images, prompts, accelerators, the bars' commands, the About box.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <set>

#include "tests/ui/ui_test_util.h"
#include "ui/about_dlg.h"
#include "ui/auto_conversion_dlg.h"
#include "ui/control_bars.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/resource.h"
#include "ui/vexo_app.h"
#include "ui/vexo_doc.h"
#include "ui/vexo_view.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;
using uitest::Q;
using uitest::ShowActive;

namespace {

const QMenu* TopMenu(CMainFrame* frame, const QString& title) {
    for (QAction* action : frame->menuBar()->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private:
    uitest::HermeticProfile m_profile;  // set before any test runs

private slots:
    void init() { m_profile.Reset(); }

    void startsEmptyWithTheUntitledCaption() {
        CVexoApp app;
        QVERIFY(app.InitInstance(QString()));
        CMainFrame* frame = app.GetMainWnd();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->isVisible());
        QVERIFY(frame->acceptDrops());
        QCOMPARE(frame->windowTitle(), UntitledText() + QStringLiteral(" - VEXO"));
        QCOMPARE(frame->m_wndStatusBar->GetCount(), 5);  // the message pane, size, title, zoom, place in the folder
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(1), QString());
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(2), QString());
        QCOMPARE(app.GetView()->GetTotalSize(), QSize(100, 100));
    }

    // The menu texts the program has always stored, shown as stored: the bar's titles
    // and each stored item in its menu, in order, with the key its text names after
    // the tab where the item is live. Items no class handles claim no key (Ctrl+X and
    // Ctrl+C are Exit's and Auto Conversion's). Where each item stands and what it
    // does, the items added since included, is checked by its effect in the desktop
    // test.
    void theStoredMenuTextsAreShownAsStored() {
        CVexoApp app;
        app.InitInstance(QString());
        CMainFrame* frame = app.GetMainWnd();
        const QStringList storedBar = {"&File", "&Edit", "&View", "&Help", "&Conv"};
        const std::vector<std::pair<QString, QStringList>> stored = {
            {"&File", {"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "&Print...\tCtrl+P",
                       "Print Pre&view", "P&rint Setup...", "Recent File", "E&xit"}},
            {"&Edit", {"&Undo\tCtrl+Z", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}},
            {"&View", {"&Toolbar", "&Status Bar"}},
            {"&Help", {"&Index", "&Using Help", "&About Vexo..."}},
        };
        QStringList bar;
        for (QAction* action : frame->menuBar()->actions())
            if (storedBar.contains(action->text())) bar << action->text();
        QCOMPARE(bar, storedBar);
        QVERIFY(frame->menuBar()->actions().last()->menu() == nullptr);  // a command, not a menu
        QCOMPARE(frame->menuBar()->actions().last(), frame->GetCommand(ID_CONV));

        for (const auto& [title, items] : stored) {
            const QMenu* menu = TopMenu(frame, title);
            QVERIFY2(menu != nullptr, qPrintable(title));
            qsizetype next = 0;  // the stored items stand in their order, others between them
            const QList<QAction*> actions = menu->actions();
            for (const QString& item : items) {
                const QString label = item.section(QLatin1Char('\t'), 0, 0);
                const QString key = item.section(QLatin1Char('\t'), 1);
                while (next < actions.size() && (!actions[next]->isVisible() || actions[next]->text() != label)) ++next;
                QVERIFY2(next < actions.size(), qPrintable(title + QStringLiteral(": ") + label));
                const QAction* action = actions[next++];
                const QString shown = action->shortcut().toString(QKeySequence::PortableText);
                if (!action->isEnabled()) {
                    QVERIFY2(shown.isEmpty(), qPrintable(label + QStringLiteral(" claims ") + shown));
                } else if (!key.isEmpty()) {
                    QCOMPARE(shown, key);
                }
            }
        }
        // The empty recent-file list shows the greyed placeholder.
        for (const QAction* action : TopMenu(frame, "&File")->actions())
            if (action->text() == "Recent File") QVERIFY(!action->isEnabled());
    }

    void commandsNoClassHandlesAreAlwaysDisabled() {
        TempDir dir;
        const std::string path = dir.File("p.pct");
        WriteFileBytes(path, uitest::PixelMapPict(8, 5, 5));
        CVexoApp app;
        app.InitInstance(QString());
        const int dead[] = {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_EDIT_UNDO, ID_EDIT_CUT,
                            ID_EDIT_COPY, ID_EDIT_PASTE, ID_HELP_INDEX, ID_HELP_USING, ID_CONTEXT_HELP};
        const int live[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_EXIT,
                            ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_APP_ABOUT, ID_CONV};
        for (int round = 0; round < 2; ++round) {  // empty, then with a picture
            for (int id : dead) {
                QVERIFY2(app.GetMainWnd()->GetCommand(id) != nullptr, qPrintable(QString::number(id)));
                QVERIFY2(!app.GetMainWnd()->GetCommand(id)->isEnabled(), qPrintable(QString::number(id)));
            }
            for (int id : live) QVERIFY2(app.GetMainWnd()->GetCommand(id)->isEnabled(), qPrintable(QString::number(id)));
            app.OpenDocumentFile(Q(path));
        }
        // The toolbar's buttons for them are disabled too.
        for (QToolButton* button : app.GetMainWnd()->m_wndToolBar->findChildren<QToolButton*>()) {
            QAction* action = button->defaultAction();
            if (action == nullptr) continue;
            const int id = action->data().toInt();
            const bool isDead = std::find(std::begin(dead), std::end(dead), id) != std::end(dead);
            QCOMPARE(button->isEnabled(), !isDead);
        }
    }

    void toolbarHasElevenEntriesWithImagesCutFromOneBitmap() {
        const QImage bitmap = LoadToolbarBitmap();
        QCOMPARE(bitmap.size(), QSize(144, 15));
        std::set<QRgb> colours;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if (qAlpha(bitmap.pixel(x, y)) != 0) colours.insert(bitmap.pixel(x, y));
        QVERIFY(colours.size() <= 16);

        CVexoApp app;
        app.InitInstance(QString());
        CToolBar* toolbar = app.GetMainWnd()->m_wndToolBar;
        QCOMPARE(toolbar->iconSize(), QSize(16, 15));
        const QList<QAction*> entries = toolbar->actions();
        QCOMPARE(entries.size(), 11);
        const int expected[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                                ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP};
        int cell = 0;
        for (int i = 0; i < 11; ++i) {
            if (expected[i] == 0) {
                QVERIFY(entries[i]->isSeparator());
                continue;
            }
            QCOMPARE(entries[i], app.GetMainWnd()->GetCommand(expected[i]));
            // Where the desktop's theme has no image for the command, the button shows
            // the cell at the plain size and the scaled strips' cell at 2x and 4x.
            if (!QIcon::hasThemeIcon(ToolbarThemeIconName(expected[i]))) {
                const QImage image =
                    entries[i]->icon().pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_ARGB32);
                QCOMPARE(image, bitmap.copy(cell * 16, 0, 16, 15).convertToFormat(QImage::Format_ARGB32));
                for (int scale : {2, 4}) {
                    const QImage strip = LoadScaledToolbarStrip(scale);
                    QCOMPARE(strip.size(), QSize(144 * scale, 15 * scale));
                    const QPixmap sharp = entries[i]->icon().pixmap(QSize(16, 15), qreal(scale));
                    QCOMPARE(sharp.size(), QSize(16 * scale, 15 * scale));
                    QImage sharpImage = sharp.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    sharpImage.setDevicePixelRatio(1);
                    QCOMPARE(sharpImage,
                             strip.copy(cell * 16 * scale, 0, 16 * scale, 15 * scale)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied));
                }
            }
            ++cell;
        }
        QCOMPARE(cell, 9);
    }

    // With a desktop icon theme that has an image for a command, the button shows
    // the theme's image; commands the theme lacks keep our drawing.
    void toolbarTakesTheDesktopThemesImages() {
        TempDir dir;
        const std::string theme = dir.File("icons/testtheme");
        std::filesystem::create_directories(theme + "/16x16/actions");
        WriteFileBytes(theme + "/index.theme",
                       [] {
                           const std::string text = "[Icon Theme]\nName=testtheme\nDirectories=16x16/actions\n\n"
                                                    "[16x16/actions]\nSize=16\nType=Fixed\n";
                           return std::vector<uint8_t>(text.begin(), text.end());
                       }());
        QImage themed(16, 16, QImage::Format_ARGB32);
        themed.fill(qRgb(12, 200, 34));
        QVERIFY(themed.save(Q(theme + "/16x16/actions/document-open.png")));

        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldName = QIcon::themeName();
        QIcon::setThemeSearchPaths({Q(dir.File("icons"))});
        QIcon::setThemeName(QStringLiteral("testtheme"));
        {
            CVexoApp app;
            app.InitInstance(QString());
            const QImage open = app.GetMainWnd()->GetCommand(ID_FILE_OPEN)->icon().pixmap(QSize(16, 16)).toImage();
            QCOMPARE(open.pixel(8, 8), qRgb(12, 200, 34));
            const QImage bitmap = LoadToolbarBitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage save = app.GetMainWnd()
                                    ->GetCommand(ID_FILE_SAVE)
                                    ->icon()
                                    .pixmap(QSize(16, 15))
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(save, bitmap.copy(2 * 16, 0, 16, 15));  // the third cell: Save
        }
        QIcon::setThemeName(oldName);
        QIcon::setThemeSearchPaths(oldPaths);
    }

    // The committed PNGs are renderings of the SVG drawings: rendered again by an
    // independent SVG renderer, every size matches within the renderers' rounding.
    void iconPngsAreTheSvgDrawings_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<QString>("png");
        QTest::addColumn<QSize>("size");
        for (int size : kApplicationIconSizes)
            QTest::newRow(qPrintable(QStringLiteral("application %1").arg(size)))
                << "vexo.svg" << QStringLiteral("vexo-%1.png").arg(size) << QSize(size, size);
        QTest::newRow("toolbar 2x") << "toolbar.svg" << "toolbar-2x.png" << QSize(288, 30);
        QTest::newRow("toolbar 4x") << "toolbar.svg" << "toolbar-4x.png" << QSize(576, 60);
    }
    void iconPngsAreTheSvgDrawings() {
        QFETCH(QString, svg);
        QFETCH(QString, png);
        QFETCH(QSize, size);
        if (!testsupport::HaveProgram("rsvg-convert")) QSKIP("rsvg-convert (librsvg2-bin) is not installed");
        const QString icons = QStringLiteral(VEXO_SOURCE_DIR "/ui/icons/");
        TempDir dir;
        const std::string rendered = dir.File("rendered.png");
        QCOMPARE(testsupport::RunCommand("rsvg-convert -w " + std::to_string(size.width()) + " -h " +
                                         std::to_string(size.height()) + " '" + (icons + svg).toStdString() +
                                         "' -o '" + rendered + "'"),
                 0);
        const QImage expected = QImage(Q(rendered)).convertToFormat(QImage::Format_ARGB32);
        const QImage committed = QImage(icons + png).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(committed.size(), size);
        QCOMPARE(expected.size(), size);
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = expected.pixel(x, y), b = committed.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
    }

    void applicationIconHasEverySize() {
        QCOMPARE(LoadApplicationIcon().size(), QSize(32, 32));
        const QIcon icon = ApplicationIcon();
        for (int size : kApplicationIconSizes) {
            // Each size is a drawing of its own, not a scaled neighbour.
            // (Pixmaps hold premultiplied pixels: both are compared in that form.)
            const QImage shown =
                icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage own = QImage(QStringLiteral(VEXO_SOURCE_DIR "/ui/icons/vexo-%1.png").arg(size))
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(shown == own, qPrintable(QStringLiteral("size %1").arg(size)));
        }
    }

    void promptsGoToTheMessagePaneAndTooltips() {
        CVexoApp app;
        app.InitInstance(QString());
        CMainFrame* frame = app.GetMainWnd();
        QCOMPARE(frame->GetCommand(ID_FILE_OPEN)->statusTip(), QStringLiteral("Open an existing document"));
        QCOMPARE(frame->GetCommand(ID_FILE_OPEN)->toolTip(), QStringLiteral("Open"));
        QCOMPARE(frame->GetCommand(ID_CONTEXT_HELP)->toolTip(), QStringLiteral("Help"));
        QCOMPARE(frame->GetCommand(ID_APP_EXIT)->statusTip(), QStringLiteral("Quit the application; prompts to save documents"));
        QCOMPARE(frame->GetCommand(ID_CONV)->statusTip(), QString());
        frame->GetCommand(ID_APP_ABOUT)->showStatusText(frame);
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(0),
                 QStringLiteral("Display program information, version number and copyright"));
        frame->GetCommand(ID_CONV)->showStatusText(frame);
        QCOMPARE(frame->m_wndStatusBar->GetPaneText(0), QString());  // no prompt, no idle text
    }

    void ctrlXQuits() {
        CVexoApp app;
        app.InitInstance(QString());
        ShowActive(app.GetMainWnd());
        QTest::keyClick(app.GetMainWnd(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!app.GetMainWnd()->isVisible());
    }

    void ctrlCOpensTheConversionDialog() {
        CVexoApp app;
        app.InitInstance(QString());
        ShowActive(app.GetMainWnd());
        bool isConversion = false;
        {
            uitest::ModalCloser closer([&](QWidget* modal) { isConversion = qobject_cast<CAutoConversionDlg*>(modal); });
            QTest::keyClick(app.GetMainWnd(), Qt::Key_C, Qt::ControlModifier);
            QVERIFY(closer.Seen());
            QVERIFY(isConversion);
            QVERIFY(app.GetMainWnd()->isVisible());
        }
        // The menu-bar command opens it the same way.
        isConversion = false;
        uitest::ModalCloser closer([&](QWidget* modal) { isConversion = qobject_cast<CAutoConversionDlg*>(modal); });
        app.GetMainWnd()->GetCommand(ID_CONV)->trigger();
        QVERIFY(closer.Seen());
        QVERIFY(isConversion);
    }

    void theOtherAcceleratorsRunTheirCommands() {
        uitest::OpenedPicture shown(uitest::PixelMapPict(8, 5, 5));
        CMainFrame* frame = shown.ShowActive();
        uitest::FileDialogAnswer answer;  // every dialog cancelled
        QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answer.Requests().size(), size_t{2});
        QVERIFY(answer.Requests()[0].open);
        QCOMPARE(answer.Requests()[0].filter,
                 QStringLiteral("PICT pictures (*.pct *.pict *.pic)|*.pct;*.pict;*.pic|All Files (*)|*"));
        QVERIFY(!answer.Requests()[1].open);
        // Ctrl+P, Ctrl+Z and Ctrl+V name commands in the menu but have no accelerator.
        QTest::keyClick(frame, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(frame, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(answer.Requests().size(), size_t{2});
        QCOMPARE(shown.Doc()->GetTitle(), QStringLiteral("p.pct"));
        QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(shown.Doc()->GetTitle(), UntitledText());
        QVERIFY(shown.Doc()->m_image.Empty());
    }

    void openFromTheMenuOpensTheChosenFile() {
        TempDir dir;
        const std::string path = dir.File("chosen.pic");
        WriteFileBytes(path, uitest::PixelMapPict(16, 6, 4));
        CVexoApp app;
        app.InitInstance(QString());
        uitest::FileDialogAnswer answer(Q(path));
        app.GetMainWnd()->GetCommand(ID_FILE_OPEN)->trigger();
        QCOMPARE(app.GetDocument()->GetPathName(), Q(path));
        QCOMPARE(app.GetMainWnd()->m_wndStatusBar->GetPaneText(1), QStringLiteral("Size 6 x 4 Bits 16"));
    }

    void viewCommandsShowAndHideTheBars() {
        CVexoApp app;
        app.InitInstance(QString());
        CMainFrame* frame = app.GetMainWnd();
        QAction* toolbar = frame->GetCommand(ID_VIEW_TOOLBAR);
        QAction* status = frame->GetCommand(ID_VIEW_STATUS_BAR);
        QVERIFY(toolbar->isChecked());
        QVERIFY(status->isChecked());
        toolbar->trigger();
        status->trigger();
        QVERIFY(frame->m_wndToolBar->isHidden());
        QVERIFY(frame->m_wndStatusBar->isHidden());
        QVERIFY(!toolbar->isChecked());
        toolbar->trigger();
        status->trigger();
        QVERIFY(!frame->m_wndToolBar->isHidden());
        QVERIFY(!frame->m_wndStatusBar->isHidden());
        QVERIFY(toolbar->isChecked());
        QVERIFY(status->isChecked());
    }

    void aboutBoxShowsIconVersionAndOk() {
        CVexoApp app;
        app.InitInstance(QString());
        QString caption, version, button;
        bool isDefault = false;
        QSize iconSize;
        uitest::ModalCloser closer([&](QWidget* modal) {
            caption = modal->windowTitle();
            if (auto* label = modal->findChild<QLabel*>(QStringLiteral("version"))) version = label->text();
            if (auto* icon = modal->findChild<QLabel*>(QStringLiteral("icon"))) iconSize = icon->pixmap().size();
            if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("IDOK"))) {
                button = ok->text();
                isDefault = ok->isDefault();
            }
        });
        app.GetMainWnd()->GetCommand(ID_APP_ABOUT)->trigger();
        QVERIFY(closer.Seen());
        QCOMPARE(caption, QStringLiteral("About Vexo "));
        QCOMPARE(version, QStringLiteral("Vexo Version " VEXO_PROJECT_VERSION));
        QCOMPARE(button, QStringLiteral("OK"));
        QVERIFY(isDefault);
        QCOMPARE(iconSize, QSize(32, 32));

        // OK closes it.
        CAboutDlg about;
        about.show();
        QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
    }

    void messageBoxesCarryTheApplicationName() {
        QCOMPARE(VexoAppName(), QStringLiteral("Vexo"));
        QString caption, text;
        int icon = -1;
        QStringList buttons;
        uitest::ModalCloser closer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
        });
        VexoMessageBox(QStringLiteral("File Invalid 12"));
        QVERIFY(closer.Seen());
        QCOMPARE(caption, QStringLiteral("Vexo"));
        QCOMPARE(text, QStringLiteral("File Invalid 12"));
        QCOMPARE(icon, int(QMessageBox::Information));
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    }
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
