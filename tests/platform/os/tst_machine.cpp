// The operating-system text of the machine description and the About box.

#include "platform/os/machine.h"

#include <QFile>
#include <QSysInfo>
#include <QTest>

class TestMachine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void osReleaseName_data();
    void osReleaseName();
    void operatingSystemText();
};

void TestMachine::osReleaseName_data()
{
    QTest::addColumn<QString>("osRelease");
    QTest::addColumn<QString>("name");
    // The result joins NAME and VERSION_ID with a blank. PRETTY_NAME comes first in the text but
    // is passed over, so "(bookworm)" doesn't appear.
    QTest::newRow("Debian 12")
        << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
           "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n"
        << "Debian GNU/Linux 12";
    QTest::newRow("unquoted values, comments and blanks")
        << "# written by the installer\n\nNAME=Fedora Linux\nVERSION_ID=40\n"
        << "Fedora Linux 40";
    QTest::newRow("single quotes and blanks around") << "  NAME = 'openSUSE Leap' \nVERSION_ID='15.6'\n"
                                                     << "openSUSE Leap 15.6";
    // Without VERSION_ID the name stands alone, with no blank after it.
    QTest::newRow("rolling release without a version") << "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\n"
                                                       << "Arch Linux";
    // PRETTY_NAME is the fallback when NAME is missing.
    QTest::newRow("only a pretty name") << "PRETTY_NAME=\"Some System 3\"\n"
                                        << "Some System 3";
    // ID doesn't serve as a name, and lines without an equals sign or a key are skipped, which
    // leaves an empty result.
    QTest::newRow("nothing usable") << "ID=debian\ngarbage line\n=no key\n"
                                    << "";
    QTest::newRow("Windows line ends") << "NAME=\"Debian GNU/Linux\"\r\nVERSION_ID=\"12\"\r\n"
                                       << "Debian GNU/Linux 12";
}

void TestMachine::osReleaseName()
{
    QFETCH(QString, osRelease);
    QFETCH(QString, name);
    QCOMPARE(os::osReleaseName(osRelease), name);
}

void TestMachine::operatingSystemText()
{
    // WordSize is the pointer width of the build, so a 64-bit build expects "[64位]" at the end.
    const QString bits = QStringLiteral("[%1位]").arg(QSysInfo::WordSize);
    const QString text = os::operatingSystemText();
    QVERIFY2(text.endsWith(QLatin1Char(' ') + bits), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("Windows")), qPrintable(text));
    // The expected name is read from the running machine through the same parser, so the test
    // isn't tied to one distribution. If the file can't be opened or yields no name, the exact
    // comparison is left out.
    QFile release(QStringLiteral("/etc/os-release"));
    if (release.open(QIODevice::ReadOnly)) {
        const QString name = os::osReleaseName(QString::fromUtf8(release.readAll()));
        if (!name.isEmpty())
            QCOMPARE(text, name + QLatin1Char(' ') + bits);
    }
    QCOMPARE(os::platformName(), QStringLiteral("Linux"));
}

QTEST_GUILESS_MAIN(TestMachine)
#include "tst_machine.moc"
