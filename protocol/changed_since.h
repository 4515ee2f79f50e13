#pragma once
// The refusal of a write made from a reading of a record that another
// operator's write has changed since: the server says it with the record's
// name in front, and an editor that sees it reads the record again and
// shows it as stored, instead of leaving the old reading on screen for the
// next save to send.

#include <QString>

namespace protocol {

inline const QString kChangedSinceTail = QStringLiteral("已被其他操作员修改，请重新读取后再改！");

// "房间资料已被其他操作员修改，请重新读取后再改！"
inline QString changedSinceRefusal(const QString& record)
{
    return record + kChangedSinceTail;
}

inline bool isChangedSinceRefusal(const QString& message)
{
    return message.endsWith(kChangedSinceTail);
}

} // namespace protocol
