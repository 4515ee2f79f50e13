/*
 * Reads at most one row into the shared ReplyDataSet and turns the outcome into a text: a code, or
 * one of two notices that IsReceiptCodeNotice recognises by comparing the whole text.
 */
#include "client/receipts/entry/receipt_number.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/receipts/entry/receipt_save.h"

namespace receipts {

QString NextReceiptCode()
{
    if (IsAdministrator() || !BillCodeLimit)
        return kDefaultCodeText;
    const QString where = QStringLiteral("a.by_billstate='未使用' and (a.skrname=") +
                          common::SqlText(OperatorName) + QStringLiteral(")");
    if (!RunDataSetQuery(0, QStringLiteral("v_ss_myreceiptdetail a"), QStringLiteral("top 1 billcode"),
                         QStringLiteral("receiptdetailid asc"), 1, where) ||
        !ReplyDataSet)
        return kBookQueryFailedText;
    QString code;
    // No row leaves the code empty, and a row with an empty billcode ends in the same used-up
    // notice.
    if (!ReplyDataSet->IsEmpty())
        code = ReplyDataSet->FieldByName(QStringLiteral("billcode")).AsString();
    // The code is already copied into its own string here.
    ReplyDataSet->Close();
    return code.isEmpty() ? kBookUsedUpText : code;
}

bool IsReceiptCodeNotice(const QString& text)
{
    return text == kBookUsedUpText || text == kBookQueryFailedText;
}

} // namespace receipts
