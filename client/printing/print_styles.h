#pragma once
// The print styles of print.db as the print-style window and its editor
// keep them: names counted without regard to case, the next file number of
// a kind, and template files that are only ever replaced by a complete copy.

#include <QString>

namespace printing {

inline const QString kStyleListSql =
    QStringLiteral("select * from PrintConfig order by defaultstyle asc,RecID asc");

// "收据" for receipt styles (type 0), "服务收费单" for service-bill styles (type 1).
QString StyleKindName(int type);
// "ss_sale<n>.fr3" or "ss_service<n>.fr3"; empty for any other type.
QString StyleFileName(int type, int number);

// Rows of PrintConfig named `name` (compared without regard to case): of
// one type (type 0 or 1) or of the whole table (type -1), leaving out the
// row `exceptRecId` (0: none). Raises dataset::DataSetError.
int CountStyleNames(const QString& printDb, const QString& name, int type, int exceptRecId = 0);
// The largest curno of the type plus one; 1 for a type without rows.
int NextStyleNumber(const QString& printDb, int type);

// Copies `source` over `target`: the copy is written beside the target
// first and takes its place only when complete, so a failed copy leaves
// the old target as it was. False with the reason.
bool CopyFileReplacing(const QString& source, const QString& target, QString* error);

} // namespace printing
