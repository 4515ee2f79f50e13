// The operator's manual that 帮助 → 帮助文件 opens (resources/help/index.html):
// every window the menu bar and the toolbar's reminders open has a section
// headed with its caption, every picture it shows is a file beside it and
// every picture there is shown, its links stay inside the page, and it
// loads nothing from outside (it is read on desktops without a network).

#include "client/mainwindow/desktop_tools.h"
#include "client/mainwindow/main_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

QString helpFolder()
{
    return QStringLiteral(LISHU_SOURCE_DIR "/resources/help");
}

QString manualText()
{
    QFile file(QDir(helpFolder()).filePath(QFileInfo(mainwindow::HelpManualFile).fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The values of `attribute` on the tags named `tag` ("img", "a", "*").
QStringList attributes(const QString& html, const QString& tag, const QString& attribute)
{
    const QString name = tag == QLatin1String("*") ? QStringLiteral("[a-z0-9]+") : tag;
    const QRegularExpression re(QStringLiteral("<%1\\b[^>]*\\b%2\\s*=\\s*\"([^\"]*)\"").arg(name, attribute),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList values;
    for (auto it = re.globalMatch(html); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

// The plain texts of the section headings.
QStringList headings(const QString& html)
{
    const QRegularExpression re(QStringLiteral("<h[1-4]\\b[^>]*>(.*?)</h[1-4]>"),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    QStringList texts;
    for (auto it = re.globalMatch(html); it.hasNext();)
        texts << QTextDocumentFragment::fromHtml(it.next().captured(1)).toPlainText().simplified();
    return texts;
}

// A caption as the manual names it: without its access key and its count
// ("生日提醒(0)" is 生日提醒).
QString sectionName(const QString& caption)
{
    QString name = caption;
    name.remove(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)|&|\\(\\d+\\)$")));
    return name.trimmed();
}

} // namespace

class TestHelpManual : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyWindowHasItsSection_data();
    void everyWindowHasItsSection();
    void picturesAreTheFilesBesideIt();
    void linksStayInsideThePage();

private:
    QString m_html;
};

void TestHelpManual::initTestCase()
{
    m_html = manualText();
    QVERIFY2(!m_html.isEmpty(), qPrintable(helpFolder() + QStringLiteral(" has no readable manual")));
}

void TestHelpManual::everyWindowHasItsSection_data()
{
    QTest::addColumn<QString>("caption");
    for (const mainwindow::MainCommand& c : mainwindow::MainCommands()) {
        if (c.kind == mainwindow::CommandKind::Separator || c.kind == mainwindow::CommandKind::Forward ||
            c.place == QLatin1String("PopupMenu1"))
            continue;
        // The toolbar's own windows (the reminders); its other buttons run
        // menu items, and 退出系统 is the menu's too.
        if (c.place == QLatin1String("ToolBar1") && c.kind == mainwindow::CommandKind::Handler)
            continue;
        const QString name = sectionName(c.caption);
        QTest::newRow(qPrintable(c.item + QLatin1Char(' ') + name)) << name;
    }
}

void TestHelpManual::everyWindowHasItsSection()
{
    QFETCH(QString, caption);
    const QStringList titles = headings(m_html);
    bool found = false;
    for (const QString& title : titles)
        found = found || title.contains(caption);
    QVERIFY2(found, qPrintable(QStringLiteral("no heading names “%1”").arg(caption)));
}

void TestHelpManual::picturesAreTheFilesBesideIt()
{
    const QDir folder(helpFolder());
    const QStringList sources = attributes(m_html, QStringLiteral("img"), QStringLiteral("src"));
    QVERIFY(!sources.isEmpty());
    QSet<QString> shown;
    for (const QString& source : sources) {
        const QFileInfo file(folder.filePath(source));
        QVERIFY2(QDir::isRelativePath(source) && !source.contains(QLatin1String("..")),
                 qPrintable(source + QStringLiteral(" is not a file beside the manual")));
        QVERIFY2(file.isFile(), qPrintable(source + QStringLiteral(" does not exist")));
        shown.insert(file.canonicalFilePath());
    }
    const QFileInfoList files = QDir(folder.filePath(QStringLiteral("images"))).entryInfoList(QDir::Files);
    qint64 bytes = 0;
    for (const QFileInfo& file : files) {
        bytes += file.size();
        QVERIFY2(shown.contains(file.canonicalFilePath()),
                 qPrintable(QStringLiteral("images/%1 is shown nowhere").arg(file.fileName())));
    }
    // The pictures are installed with every client.
    QVERIFY2(bytes < 3 * 1024 * 1024, qPrintable(QStringLiteral("the pictures take %1 bytes").arg(bytes)));
}

void TestHelpManual::linksStayInsideThePage()
{
    QSet<QString> ids;
    for (const QString& id : attributes(m_html, QStringLiteral("*"), QStringLiteral("id")))
        ids.insert(id);
    for (const QString& href : attributes(m_html, QStringLiteral("a"), QStringLiteral("href"))) {
        QVERIFY2(href.startsWith(QLatin1Char('#')),
                 qPrintable(href + QStringLiteral(" leads out of the page")));
        QVERIFY2(ids.contains(href.mid(1)), qPrintable(href + QStringLiteral(" names no section")));
    }
    QVERIFY2(!m_html.contains(QLatin1String("<script"), Qt::CaseInsensitive), "the manual runs a script");
    QVERIFY2(!QRegularExpression(QStringLiteral("\\b(src|href)\\s*=\\s*\"[a-z]+:"),
                                 QRegularExpression::CaseInsensitiveOption)
                  .match(m_html)
                  .hasMatch(),
             "the manual loads something from outside");
}

QTEST_MAIN(TestHelpManual)
#include "tst_help_manual.moc"
