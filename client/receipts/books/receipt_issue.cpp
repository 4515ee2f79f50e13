/*
 * Checks the typed entry of a book issue and turns it into the arrays of the save request.
 * CheckIssue compares the two rows of input and then proves that start, end and count describe one
 * range. BuildIssueRequest takes an entry that has passed this check, writes the master record and
 * expands the range into one detail row per number. Numbers are handled as 64-bit values for
 * arithmetic but travel as text, because their leading zeros belong to them.
 */
#include "client/receipts/books/receipt_issue.h"

#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"

#include <limits>

namespace books {

namespace {

const QString kLineKey = QStringLiteral("receiptdetailid");

// A whole number as the operator may type it: an optional sign and ASCII
// digits, nothing else (no blanks, no grouping, no other digit forms).
bool parseWhole(const QString& text, qint64* value)
{
    // An empty text is refused here, which parseDigits relies on: its own loop lets one through.
    if (text.isEmpty())
        return false;
    const int digitsFrom = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    // A sign alone is no number.
    if (digitsFrom == text.size())
        return false;
    for (int i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    // The digits are already checked, so a failure here means a value beyond 64 bits.
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// A receipt number as typed: ASCII digits only, no sign, within 64 bits.
bool parseDigits(const QString& text, qint64* value)
{
    // Refuses the signs that parseWhole would accept, so "+98" can be a count but not a receipt
    // number.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return parseWhole(text, value);
}

} // namespace

// Blanks around the count are allowed, and the value must fit an int. Zero and negative counts
// pass: this tells whether the text is a whole number, and CheckIssue refuses them later as out of
// range.
bool ParseIssueCount(const QString& text, qint64* count)
{
    return parseWhole(text.trimmed(), count) && *count >= std::numeric_limits<int>::min() &&
           *count <= std::numeric_limits<int>::max();
}

// Stops at the first fault and returns its message with the field to focus. Comparisons of text
// come first and parsing after them, so the arithmetic at the end works on values known to be
// whole and within range.
IssueCheck CheckIssue(const IssueEntry& e)
{
    auto refuse = [](const QString& message, IssueField focus) { return IssueCheck{message, focus}; };
    // Both rows as they stand, blanks and all: the second row is there to
    // catch a slip, and a blank is one.
    if (e.count != e.countAgain)
        return refuse(QStringLiteral("票据份数不符！"), IssueField::Count);
    if (e.start.isEmpty())
        return refuse(QStringLiteral("起始编号不能为空！"), IssueField::Start);
    if (e.start != e.startAgain)
        return refuse(QStringLiteral("起始编号不符！"), IssueField::Start);
    if (e.end.isEmpty())
        return refuse(QStringLiteral("截止编号不能为空！"), IssueField::End);
    if (e.end != e.endAgain)
        return refuse(QStringLiteral("截止编号不符！"), IssueField::End);
    // Numbers never get shorter: a start longer than the end is mistyped
    // whatever the count (one shorter is the book of 98 to 107, checked
    // once the count is known).
    if (e.start.size() > e.end.size())
        return refuse(kLengthsDiffer, IssueField::End);
    if (e.collector.isEmpty())
        return refuse(QStringLiteral("领用人不能为空！"), IssueField::Collector);
    if (e.collector != e.collectorAgain)
        return refuse(QStringLiteral("领用人不符！"), IssueField::Collector);

    qint64 count = 0;
    if (!ParseIssueCount(e.count, &count))
        return refuse(kCountNotWhole, IssueField::Count);
    // The limit comes before the range tests and also bounds the number of rows that
    // ReceiptNumbers will make.
    if (count > kMaxBookNumbers)
        return refuse(kCountTooLarge, IssueField::Count);
    qint64 start = 0;
    if (!parseDigits(e.start, &start))
        return refuse(kStartNotWhole, IssueField::Start);
    // The last number is start + count - 1. The test is turned round so that it cannot overflow
    // itself; a count of 0 or less skips it and is refused further down.
    if (count > 0 && start > std::numeric_limits<qint64>::max() - (count - 1))
        return refuse(kRangeTooLarge, IssueField::Start);
    qint64 end = 0;
    if (!parseDigits(e.end, &end))
        return refuse(kEndNotWhole, IssueField::End);
    // Both ends belong to the book: 98 to 107 is a difference of 9 and needs a count of 10. The
    // order of the tests keeps the subtraction to an end not below the start.
    if (count <= 0 || end < start || end - start != count - 1)
        return refuse(kCountOutOfRange, IssueField::Count);
    // The last number is issued as the start's width writes it: it must be
    // the end as typed, or the book's numbers are not those on its paper.
    if (e.start.size() != e.end.size() &&
        QString::number(end).rightJustified(int(e.start.size()), u'0') != e.end)
        return refuse(kLengthsDiffer, IssueField::End);
    // With a count of 10, "98" to "107" passes, since padding to width 2 leaves 107 as it is; "98"
    // to "0107" is refused because the last number would be written "107".
    return {};
}

// Writes the numbers in ascending order, padded with zeros to the width of the start: "098" with
// count 3 gives 098, 099, 100. The width is a minimum, so "98" grows to 100 without losing a
// digit. A start that is not all digits, or a count of 0 or less, gives an empty list. The count
// must already be within CheckIssue's limits, which keep the sum below from overflowing.
QStringList ReceiptNumbers(const QString& start, qint64 count)
{
    QStringList numbers;
    if (count <= 0)
        return numbers;
    qint64 first = 0;
    if (!parseDigits(start, &first))
        return numbers;
    const int width = int(start.size());
    numbers.reserve(int(count));
    for (qint64 n = 0; n < count; ++n)
        numbers << QString::number(first + n).rightJustified(width, u'0');
    return numbers;
}

// Fields and values are two comma-joined lists matched by position, so every addition must go to
// both in the same order.
IssueMaster BuildIssueMaster(const IssueEntry& e, const QString& operatorName)
{
    QStringList fields{QStringLiteral("billtype"), QStringLiteral("billdate"), QStringLiteral("opname"),
                       QStringLiteral("billstate"), QStringLiteral("totalqty")};
    // The count goes in as typed and without quotes, so the entry must have been accepted by
    // CheckIssue beforehand.
    QStringList values{QStringLiteral("0"),
                       common::SqlText(e.billDate.toString(QStringLiteral("yyyy-MM-dd"))),
                       common::SqlText(operatorName), QStringLiteral("1"), e.count};
    const std::pair<const char*, const QString*> optional[] = {{"startno", &e.start},
                                                               {"endno", &e.end},
                                                               {"skrname", &e.collector},
                                                               {"departmentname", &e.department},
                                                               {"remark", &e.remark}};
    for (const auto& [field, text] : optional) {
        // An empty text is left out of both lists, which keeps the remaining pairs aligned.
        if (text->isEmpty())
            continue;
        fields << QString::fromLatin1(field);
        values << common::SqlText(*text);
    }
    return {fields.join(u','), values.join(u',')};
}

IssueRequest BuildIssueRequest(const IssueEntry& e, const QString& operatorName, int operatorId, int billId,
                               const QString& billCode)
{
    qint64 count = 0;
    ParseIssueCount(e.count, &count);
    const IssueMaster master = BuildIssueMaster(e, operatorName);
    IssueRequest r;
    // The order of the ten texts is part of the request. A billId of 0 sends "1" in the third
    // place, any other id sends "2".
    r.master = connection::JsonArray{QStringLiteral("0"),
                                     QStringLiteral("1"),
                                     billId == 0 ? QStringLiteral("1") : QStringLiteral("2"),
                                     FormatInt(billId),
                                     QStringLiteral("receiptid"),
                                     master.fieldList,
                                     master.values,
                                     FormatInt(operatorId),
                                     billCode,
                                     QStringLiteral("1")};
    QStringList rows;
    const QString collector = common::SqlText(e.collector);
    const QStringList numbers = ReceiptNumbers(e.start, count);
    // Five texts for each number: field list, values, key condition, an empty text and the key's
    // name. A book of 3 numbers makes 15 texts, and the loop below must keep to this grouping.
    rows.reserve(numbers.size() * 5);
    for (const QString& number : numbers)
        rows << QStringLiteral("billcode,skrname") << common::SqlText(number) + u',' + collector
             << kLineKey + QStringLiteral("=0") << QString() << kLineKey;
    // Counted from the numbers really made, not from the typed count, so the count sent agrees
    // with the rows.
    r.numberCount = int(numbers.size());
    r.insertCounts = connection::JsonArray{FormatInt(r.numberCount)};
    r.insertRows = connection::JsonArray(rows);
    // The detail rows are inserts only; updates and deletions are still sent, with a count of 0
    // and an empty array.
    r.updateCounts = connection::JsonArray{QStringLiteral("0")};
    r.updateRows = connection::JsonArray::empty();
    r.deleteCounts = connection::JsonArray{QStringLiteral("0")};
    r.deleteRows = connection::JsonArray::empty();
    return r;
}

} // namespace books
