#include "platform/ui/chinese_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

namespace {

// The texts Qt's Chinese translations do not have: the file types the
// file dialog names for what is no file.
class MissingTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QByteArray, QString> fileTypes{
            {"Folder", QStringLiteral("文件夹")},  {"File Folder", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},   {"Shortcut", QStringLiteral("快捷方式")},
            {"Alias", QStringLiteral("快捷方式")}, {"Unknown", QStringLiteral("未知")}};
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        return fileTypes.value(QByteArray(sourceText));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

void UseChineseSystemLocale()
{
    // LC_ALL decides over LANG and the other categories alike.
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

bool UseChineseTexts(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Qt asks the translator installed last first: these texts come only
    // where Qt's own have none.
    app.installTranslator(new MissingTexts(&app));
    auto* translator = new QTranslator(&app);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

} // namespace ui
