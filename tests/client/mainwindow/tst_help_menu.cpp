// The help and tools menus: 帮助文件 and 自述文件 hand the installed files to
// the desktop, 官方网站 the web site and 安装目录 the program folder (or say
// where they are when it cannot open them), 计算器 starts the desktop's
// calculator or says there is none.

#include "client/common/globals.h"
#include "client/connection/provider_settings.h"
#include "client/mainwindow/desktop_tools.h"
#include "client/mainwindow/main_form.h"
#include "client/widgets/desktop_open.h"
#include "client_support/session_test.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop: records what it was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // In order of arrival. The list is shared by the whole test object, so a test that checks it
    // clears it before triggering anything.
    QList<QUrl> urls;

public Q_SLOTS:
    // Found by its name, given as the string "open" when the handler is registered. A rename or
    // another parameter type still compiles, but the URLs no longer arrive.
    void open(const QUrl& url) { urls << url; }
};

// One session and one main window serve all rows. A command row triggers a menu item by its object
// name, then checks what the desktop was asked to open or start and which messages were told.
class TestHelpMenu : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void findHelpFile_data();
    void findHelpFile();
    void helpCommands_data();
    void helpCommands();
    void siteAndFolder_data();
    void siteAndFolder();
    void calculator_data();
    void calculator();

private:
    static bool writeFile(const QString& path, const QByteArray& content);

    // QDesktopServices keeps a pointer to this object from initTestCase() until cleanupTestCase()
    // unregisters it, so it has to live as long as the test object.
    UrlRecorder m_desktop;
};

bool TestHelpMenu::writeFile(const QString& path, const QByteArray& content)
{
    // The target's folders are made first because QFile creates none. WriteOnly truncates, so an
    // older file of the same name is replaced, and a short write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

void TestHelpMenu::initTestCase()
{
    if (!startSession())
        return;
    // siteAndFolder() reads OfficialUrl, so this has to run before it.
    LoadProviderSettings(); // the web site of 官方网站
    // Catches only URLs of the file scheme. A web address would pass it by, which is why
    // siteAndFolder() replaces the opener instead.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
    if (!showMainWindow())
        return;
}

void TestHelpMenu::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SessionTest::cleanupTestCase();
}

void TestHelpMenu::findHelpFile_data()
{
    QTest::addColumn<QStringList>("present"); // files made under the temporary folder
    QTest::addColumn<QString>("found");       // relative to it; empty: none
    QTest::newRow("installed copy wins over the program folder")
        << QStringList{"share/lishu/help/index.html", "user/help/index.html"}
        << "share/lishu/help/index.html";
    QTest::newRow("program folder when nothing is installed")
        << QStringList{"user/help/index.html"} << "user/help/index.html";
    QTest::newRow("neither") << QStringList{"user/help/other.html"} << "";
    // Writing index.html/x makes index.html a folder, so a lookup that tests only for existence
    // would wrongly report it as found.
    QTest::newRow("a folder of that name is not the file") << QStringList{"user/help/index.html/x"} << "";
}

void TestHelpMenu::findHelpFile()
{
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath("bin"));
    for (const QString& file : present)
        QVERIFY(writeFile(root.filePath(file), "<html></html>"));
    // The first row expects share/lishu/help beside bin, so the installed folder is reckoned from
    // the program's own folder: root/bin leads to root/share/lishu/help.
    const QStringList folders = mainwindow::HelpFolders(root.filePath("bin"), root.filePath("user"));
    // The name is joined only when one is expected, since joining an empty one would give the
    // temporary folder itself.
    QCOMPARE(mainwindow::FindHelpFile(folders, mainwindow::HelpManualFile),
             found.isEmpty() ? QString() : QDir::cleanPath(root.filePath(found)));
}

void TestHelpMenu::helpCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("desktopOpens"); // the desktop has a program for the file
    QTest::newRow("帮助文件 opens the manual") << "N177"
                                               << "help/index.html" << true << true;
    QTest::newRow("自述文件 opens the read-me") << "N2"
                                                << "自述文件.txt" << true << true;
    QTest::newRow("帮助文件 without a manual says so") << "N177"
                                                       << "help/index.html" << false << true;
    QTest::newRow("自述文件 without a read-me says so") << "N2"
                                                        << "自述文件.txt" << false << true;
    QTest::newRow("帮助文件 with no browser says where it is") << "N177"
                                                               << "help/index.html" << true << false;
    QTest::newRow("自述文件 with no text editor says where it is") << "N2"
                                                                   << "自述文件.txt" << true << false;
}

void TestHelpMenu::helpCommands()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(bool, present);
    QFETCH(bool, desktopOpens);
    const QString path = QDir(AppDir).filePath(file);
    // An earlier row that failed left before its own removal at the end, and its file would spoil
    // a row that expects none.
    QFile::remove(path);
    if (present)
        QVERIFY(writeFile(path, "manual"));
    m_desktop.urls.clear();
    m_messages->clear();

    QAction* action = m_main->menuItem(item);
    QVERIFY(action);
    // Triggering a disabled action does nothing, so this names the cause before the later checks
    // fail for want of a URL or a message.
    QVERIFY(action->isEnabled());
    QList<QUrl> refused;
    widgets::DesktopOpener desktop;
    // SetDesktopOpener() hands back the opener it replaces, kept here to be put back. The other
    // rows leave the usual opener in place, whose file URLs end in m_desktop.
    if (!desktopOpens)
        desktop = widgets::SetDesktopOpener([&refused](const QUrl& url) {
            refused << url;
            return false;
        });
    action->trigger();
    // Put back before any check: a failing QCOMPARE returns from the function, and the opener left
    // behind would refer to the destroyed list.
    if (!desktopOpens)
        widgets::SetDesktopOpener(desktop);

    // Refusal is tested first, as its rows also have the file present. The path must have been
    // tried once and then told to the operator.
    if (!desktopOpens) {
        QCOMPARE(refused, QList<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(path))});
        QCOMPARE(m_messages->texts(), QStringList{widgets::CannotOpenFileText(QDir::cleanPath(path))});
        QVERIFY(m_messages->lastText().contains(QDir::toNativeSeparators(QDir::cleanPath(path))));
    } else if (present) {
        QCOMPARE(m_desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(path))});
        QCOMPARE(m_messages->count(), 0);
    } else {
        QVERIFY(m_desktop.urls.isEmpty());
        QCOMPARE(m_messages->texts(), QStringList{mainwindow::MissingHelpFileText(QDir::cleanPath(path))});
    }
    QFile::remove(path);
}

void TestHelpMenu::siteAndFolder_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("desktopOpens");
    QTest::newRow("官方网站 opens the web site") << "N134" << true;
    QTest::newRow("官方网站 with no browser gives the address") << "N134" << false;
    QTest::newRow("安装目录 opens the program folder") << "N171" << true;
    QTest::newRow("安装目录 with no file manager gives the folder") << "N171" << false;
}

void TestHelpMenu::siteAndFolder()
{
    QFETCH(QString, item);
    QFETCH(bool, desktopOpens);
    const bool site = item == QLatin1String("N134");
    const QUrl expected = site ? QUrl(OfficialUrl) : QUrl::fromLocalFile(AppDir);
    // Without an address or a folder, two empty URLs would compare equal and the row would prove
    // nothing.
    QVERIFY(!expected.isEmpty());
    m_messages->clear();
    QList<QUrl> asked;
    // Records the URL and answers for the desktop: true means it was opened, false makes the
    // command tell the operator where to look.
    const widgets::DesktopOpener desktop = widgets::SetDesktopOpener([&](const QUrl& url) {
        asked << url;
        return desktopOpens;
    });
    m_main->menuItem(item)->trigger();
    widgets::SetDesktopOpener(desktop);

    QCOMPARE(asked, QList<QUrl>{expected});
    if (desktopOpens)
        QCOMPARE(m_messages->count(), 0);
    else
        QCOMPARE(m_messages->texts(), QStringList{site ? mainwindow::NoBrowserText(OfficialUrl)
                                                       : mainwindow::NoFileManagerText(AppDir)});
}

void TestHelpMenu::calculator_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("started"); // empty: none, the operator is told
    QTest::newRow("none installed") << QStringList{} << "";
    QTest::newRow("only xcalc") << QStringList{"xcalc"} << "xcalc";
    // The expected kcalc is neither first nor last in the list, so the choice has to come from the
    // program's own order of preference.
    QTest::newRow("the desktop's own comes first") << QStringList{"xcalc", "kcalc", "galculator"} << "kcalc";
    QTest::newRow("gnome-calculator first of all")
        << QStringList{"mate-calc", "gnome-calculator"} << "gnome-calculator";
}

void TestHelpMenu::calculator()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, started);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString marker = bin.filePath("started");
    for (const QString& name : installed) {
        const QString program = bin.filePath(name);
        QVERIFY(writeFile(program, QStringLiteral("#!/bin/sh\necho \"$0\" > '%1'\n").arg(marker).toUtf8()));
        // Without the execute permission the script would not count as a program that can be
        // started.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray savedPath = qgetenv("PATH");
    // Replaces PATH rather than extending it, so that a calculator installed on the test machine
    // is not found. The scripts still run, as they name /bin/sh in full and echo is built into the
    // shell.
    qputenv("PATH", bin.path().toLocal8Bit());
    m_messages->clear();
    m_main->menuItem(QStringLiteral("N172"))->trigger();
    // PATH belongs to the whole process, so it is restored before a failing check can leave the
    // function.
    qputenv("PATH", savedPath);

    if (started.isEmpty()) {
        QCOMPARE(m_messages->texts(), QStringList{mainwindow::NoCalculatorText});
        return;
    }
    QCOMPARE(m_messages->count(), 0);
    // The calculator runs on its own; give a loaded machine time to start it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 30000);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // echo ends the path with a newline, which trimmed() takes off before comparing.
    QCOMPARE(QString::fromLocal8Bit(file.readAll()).trimmed(), bin.filePath(started));
}

QTEST_MAIN(TestHelpMenu)
#include "tst_help_menu.moc"
