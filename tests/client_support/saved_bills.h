#pragma once
// New bills saved through the real server the way the entry frames save
// them (AA_EditBill, mode 1): the value texts as the frames write them, the
// insert rows of the lines, and the call with its answer. The fixtures of
// the printing, list and report tests choose the columns; this is what
// they send.

#include "client/common/amounts.h"
#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"

#include <QDebug>
#include <QString>
#include <QStringList>

namespace testsupport {

// The ten digit columns of a bill or a line, in order.
inline const QStringList kDigitColumns{"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"};
inline const QString kDigitFields = kDigitColumns.join(QLatin1Char(','));

// A text as a quoted SQL value, its quotes doubled.
inline QString quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

inline QString number(double value)
{
    return QString::number(value, 'g', 15);
}

// The quoted digit values of `amount` for the ten digit columns.
inline QStringList digitValues(double amount)
{
    QStringList values;
    for (int i = 0; i < 10; ++i)
        values << quoted(common::AmountDigit(i, amount));
    return values;
}

enum class BillType
{
    Receipt, // ss_sale, saleid
    Service, // ss_service, serviceid
};

// Adds one line to the insert rows of a new bill: its fields, its values
// and its key ("saledetailid", "servicedetailid").
inline void addBillLine(connection::JsonArray& rows, const QString& fields, const QStringList& values,
                        const QString& key)
{
    rows << fields << values.join(QLatin1Char(',')) << key + QStringLiteral("=0") << QString() << key;
}

// Sends a new bill with `lineCount` lines, `fields` the column list of its
// `values`; its id, 0 when the server refused it (the refusal is written
// to the test's log).
inline int saveNewBill(BillType type, const QString& fields, const QStringList& values,
                       const connection::JsonArray& lines, int lineCount, const QString& code)
{
    using connection::JsonArray;
    const bool service = type == BillType::Service;
    const JsonArray master{"0",
                           service ? "2" : "0",
                           "1",
                           "0",
                           service ? "serviceid" : "saleid",
                           fields,
                           values.join(QLatin1Char(',')),
                           FormatInt(OperatorId),
                           code,
                           "1"};
    const JsonArray counts{QString::number(lineCount)};
    const JsonArray reply =
        service ? ServerProxy->AA_EditBill(master, counts, lines, JsonArray(), JsonArray(), JsonArray(),
                                           JsonArray())
                : ServerProxy->AA_EditBill(master, counts, lines, JsonArray{"0"}, JsonArray::empty(),
                                           JsonArray{"0"}, JsonArray::empty());
    if (!reply.text(0).isEmpty()) {
        qWarning() << (service ? "service bill not saved:" : "receipt not saved:") << reply.text(0);
        return 0;
    }
    return reply.toInt(1);
}

} // namespace testsupport
