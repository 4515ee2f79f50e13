#pragma once
// The receipt number a new receipt starts with: the operator's first unused
// number of his receipt books when the account set limits operators to
// their own numbers, else the placeholder "系统默认编号" (the server numbers
// the receipt). A book with no number left gives the used-up notice; a
// failed read says so instead of claiming the book is used up. The save
// refuses both notices.

#include <QString>

namespace receipts {

QString NextReceiptCode();

// True for the two notices that are no receipt number.
bool IsReceiptCodeNotice(const QString& text);

} // namespace receipts
