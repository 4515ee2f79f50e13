/*
 * Works out where templates lie under the program folder and, while there is no Print folder,
 * fills a new one from the rows of PrintConfig. PreparePrintFolder passes each PrintFile through
 * IsStyleFileName before StyleTemplatePath, which joins names without checking them. An existing
 * folder ends the call before print.db is opened.
 */
#include "client/printing/print_folder.h"

#include "platform/dataset/dataset.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace printing {

QString FactoryTemplatePath(const QString& appDir, int styleType)
{
    switch (styleType) {
    case 0:
        return QDir(appDir).filePath(QStringLiteral("Print_bak/Sample_sale.fr3"));
    case 1:
        return QDir(appDir).filePath(QStringLiteral("Print_bak/Sample_service.fr3"));
    default:
        return QString();
    }
}

bool IsStyleFileName(const QString& printFile)
{
    // fileName() keeps only what follows the last slash, so "a/b.fr3" gives "b.fr3" and fails the
    // comparison. A backslash is no separator to Qt outside Windows, and "." and ".." equal their
    // own file names, so these need tests of their own.
    return !printFile.isEmpty() && printFile == QFileInfo(printFile).fileName() &&
           !printFile.contains(QLatin1Char('\\')) && printFile != QLatin1String(".") &&
           printFile != QLatin1String("..");
}

QString StyleTemplatePath(const QString& appDir, const QString& printFile)
{
    return QDir(appDir).filePath(QStringLiteral("Print/") + printFile);
}

bool PreparePrintFolder(const QString& appDir)
{
    const QString folder = QDir(appDir).filePath(QStringLiteral("Print"));
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    bool ok = true;
    try {
        localdb::LocalQuery styles;
        styles.setDatabaseFile(localdb::localFilePath(appDir, localdb::LocalFile::Print));
        styles.setSQL(QStringLiteral("select PrintFile,type from PrintConfig order by RecID asc"));
        styles.Open();
        for (styles.First(); !styles.Eof(); styles.Next()) {
            const QString file = styles.FieldByName(QStringLiteral("PrintFile")).AsString();
            // A file name with a folder in it would write outside Print.
            if (!IsStyleFileName(file))
                continue;
            const QString target = StyleTemplatePath(appDir, file);
            const QString factory =
                FactoryTemplatePath(appDir, styles.FieldByName(QStringLiteral("type")).AsInteger());
            // Skipping a row here does not make the result false. When two rows name the same
            // file, the one with the lower RecID supplies the template.
            if (QFileInfo::exists(target) || factory.isEmpty() || !QFileInfo::exists(factory))
                continue;
            // The copy stands left of the && so that it is still tried after an earlier one
            // failed.
            ok = QFile::copy(factory, target) && ok;
            // QFile::copy takes over the source's permissions; without this a read-only factory
            // file would give a template that cannot be saved.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        }
    } catch (const dataset::DataSetError&) {
        ok = false;
    }
    return ok;
}

} // namespace printing
