#include "server/methods/read_policy.h"

#include "server/methods/bill_common.h"
#include "server/session/right_codes.h"

namespace server::methods {

namespace {

void requireAny(const Call& call, const QStringList& codes)
{
    for (const QString& code : codes)
        if (call.op().can(code))
            return;
    call.requireRight(codes.first());
}

} // namespace

sql::Conditions readRestrictions(const Call& call, const sql::Table& table, const QString& where)
{
    const OperatorInfo& op = call.op();
    const QString name = table.name.toLower();
    const sql::Gateway& gateway = call.services.gateway;
    sql::Conditions out;

    // One bill read by its key, as the entry windows reopen a bill.
    auto keyRead = [&] { return gateway.keyEquality(table.name, where).has_value(); };
    // The column equalities the condition consists of, and nothing else.
    auto pinned = [&] {
        return gateway.integerEqualities(table.name, where).value_or(QHash<QString, qint64>());
    };

    if (name == QLatin1String("v_ss_sale")) {
        if (!op.can(rights::ReceiptListBrowse) && !(keyRead() && op.can(rights::ReceiptEntryAdd)))
            call.requireRight(rights::ReceiptListBrowse);
        out = bills::visibleBillConditions(op, false);
    } else if (name == QLatin1String("ss_sale")) {
        out = bills::visibleBillConditions(op, false);
    } else if (name == QLatin1String("v_ss_service")) {
        if (!op.can(rights::ServiceListBrowse) && !(keyRead() && op.can(rights::ServiceEntryAdd)))
            call.requireRight(rights::ServiceListBrowse);
        out = bills::visibleBillConditions(op, true);
    } else if (name == QLatin1String("ss_service")) {
        out = bills::visibleBillConditions(op, true);
    } else if (name == QLatin1String("v_ss_receipt") || name == QLatin1String("ss_receipt")) {
        // The tables behind the gated views are gated alike (the client reads
        // only the views), or the view's rule could be read around.
        requireAny(call, {rights::ReceiptBookBrowse});
        out = bills::visibleBillConditions(op, false);
    } else if (name == QLatin1String("v_ss_receiptdetail") || name == QLatin1String("ss_receiptdetail")) {
        requireAny(call, {rights::ReceiptBookBrowse});
    } else if (name == QLatin1String("v_ss_myreceiptdetail")) {
        if (!op.isAdministrator())
            out << sql::Condition::equals(QStringLiteral("skrname"), op.name);
    } else if (name == QLatin1String("v_oa_sms") || name == QLatin1String("oa_sms")) {
        requireAny(call, {rights::SmsListBrowse});
        if (!op.isAdministrator())
            out << sql::Condition::equals(QStringLiteral("opname"), op.name);
    } else if (name == QLatin1String("xt_log")) {
        // The operation log of one bill ("billid=12 and logflag=1") is open
        // to whoever opens the bill; the whole log to administrators.
        const auto p = pinned();
        if (!(p.size() == 2 && p.contains(QStringLiteral("billid")) && p.contains(QStringLiteral("logflag"))))
            call.requireAdministrator();
    } else if (name == QLatin1String("xt_authoritydetail")) {
        // An operator reads his own rights ("staffid=7"); anyone else's needs
        // the staff window.
        const auto p = pinned();
        if (!(p.size() == 1 && p.value(QStringLiteral("staffid"), -1) == op.staffId))
            call.requireRight(rights::StaffBrowse);
    }
    return out;
}

bool isLoginOperatorList(const sql::Gateway& gateway, const QStringList& r)
{
    if (r.size() != 6 || r[0].trimmed() != QLatin1String("0"))
        return false;
    // Table, columns and condition are read as the gateway reads them, so
    // that no spelling of another read passes for this one.
    const sql::Table* table = nullptr;
    QStringList columns;
    try {
        QString alias;
        table = &gateway.resolveTable(r[1], &alias);
        if (!alias.isEmpty())
            return false;
        columns = gateway.fieldListColumns(table->name, r[2]);
    } catch (const sql::FragmentError&) {
        return false;
    }
    if (table->name != QLatin1String("aa_staff") || columns.isEmpty())
        return false;
    for (const QString& c : columns)
        if (c != QLatin1String("staffid") && c != QLatin1String("name"))
            return false;
    const auto equalities = gateway.integerEqualities(table->name, r[5]);
    if (!equalities || equalities->size() != 1 || equalities->value(QStringLiteral("loginflag"), 0) != 1)
        return false;
    const QString order = r[3].simplified().toLower();
    return order == QLatin1String("name asc") || order == QLatin1String("tablecode asc");
}

} // namespace server::methods
