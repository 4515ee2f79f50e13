#pragma once
// Today's error log as text, for tests that check what a routine wrote
// there: UTF-16 little-endian, with the byte-order marks between entries
// dropped. Empty when there is no log yet.

#include "client/common/error_log.h"

#include <QDate>
#include <QFile>
#include <QString>

namespace testsupport {

inline QString TodaysErrorLog()
{
    QFile file(common::errorLogPath(QDate::currentDate()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const QChar c(ushort(quint8(bytes.at(i)) | quint8(bytes.at(i + 1)) << 8));
        if (c != QChar(0xFEFF))
            text += c;
    }
    return text;
}

} // namespace testsupport
