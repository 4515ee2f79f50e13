// The About box "关于...": the version line, the QQ number copied to the
// clipboard with its confirmation, and Escape.
#include "client/connection/provider_settings.h"
#include "client/dialogs/about_box.h"
#include "client/widgets/desktop_open.h"
#include "support/message_recorder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSysInfo>
#include <QtTest>

// Drives the real About dialog with simulated clicks and keys, then checks its labels, the
// clipboard, the recorded messages and the address handed to the desktop. Qt Test runs
// initTestCase once before the other slots, so the provider settings are loaded before a dialog is
// built. The tests that need a dialog build their own, so no window state passes between them.
class TestAbout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void versionLine();
    void qqNumberIsCopied();
    void escapeCloses();
    void siteLink_data();
    void siteLink();
};

void TestAbout::initTestCase()
{
    LoadProviderSettings();
}

void TestAbout::versionLine()
{
    TFrm_About about;
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("关于..."));
    // %1 takes the word size of the running build: a 64-bit one expects "[64位]".
    QCOMPARE(about.LB_Ver->text(),
             QStringLiteral("16.0.9656.29978(Build2026060901)[%1位]").arg(QSysInfo::WordSize));
    QCOMPARE(about.LB_CopyRight_L->text(), CopyRightLine);
    QCOMPARE(about.LB_OfficialURL->text(), OfficialUrl);
}

void TestAbout::qqNumberIsCopied()
{
    testsupport::MessageRecorder messages;
    TFrm_About about;
    about.show();
    // The second round shows that copying works repeatedly. Other text goes into the clipboard
    // first, so a number left by the previous round cannot satisfy the compare.
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::clipboard()->setText(QStringLiteral("别的内容"));
        QTest::mouseClick(about.LB_QQ, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), ContactQqNumber);
    }
    const QString confirmation = QStringLiteral("复制QQ【") + ContactQqNumber + QStringLiteral("】成功！");
    // Two clicks must give exactly two confirmations; a missing or extra one fails here.
    QCOMPARE(messages.texts(), (QStringList{confirmation, confirmation}));
    QCOMPARE(messages.messages().first().caption, QStringLiteral("提示"));
}

void TestAbout::escapeCloses()
{
    TFrm_About about;
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
}

void TestAbout::siteLink_data()
{
    QTest::addColumn<bool>("browser");
    QTest::newRow("a browser opens it") << true;
    QTest::newRow("no browser: the address is told") << false;
}

// The site's address opens in the browser, or the operator is told where
// to go when the desktop has none.
void TestAbout::siteLink()
{
    QFETCH(bool, browser);
    testsupport::MessageRecorder messages;
    QStringList handed;
    // Records the address instead of starting a browser, and answers with the row's value. The
    // returned opener is kept for restoring.
    const widgets::DesktopOpener desktop = widgets::SetDesktopOpener([&](const QUrl& url) {
        handed << url.toString();
        return browser;
    });
    TFrm_About about;
    about.show();
    QTest::mouseClick(about.LB_OfficialURL, Qt::LeftButton);
    // Restored before the compares: a failing QCOMPARE returns at once and would leave the lambda
    // installed with references to dead locals.
    widgets::SetDesktopOpener(desktop);
    QCOMPARE(handed, QStringList{OfficialUrl});
    QCOMPARE(messages.texts(),
             browser ? QStringList() : QStringList{widgets::CannotOpenPageText(OfficialUrl)});
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
