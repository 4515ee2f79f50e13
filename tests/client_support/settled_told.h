#pragma once
// What the operator is told of a write that settled by itself once the
// server answered again (the window's own save, no press of his): one
// message that it was done.

#include <QString>
#include <QStringList>

namespace testsupport {

inline bool toldDoneOnce(const QStringList& texts)
{
    return texts.size() == 1 && texts.first().startsWith(QStringLiteral("服务器已核对此前未能确认结果的操作：")) &&
           texts.first().endsWith(QStringLiteral("已经完成。"));
}

} // namespace testsupport
