#include "server/methods/read_policy.h"

#include <QRegularExpression>

namespace server::methods {

namespace {

QString lower(const QString& s)
{
    return s.toLower();
}

// "billid=12 and logflag=1": the operation log of one bill.
bool pinsOneBill(const QString& where)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*billid\\s*=\\s*\\d{1,18}\\s+and\\s+logflag\\s*=\\s*\\d{1,9}\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(where).hasMatch();
}

// " staffid=7": the rights of one staff member; returns the id or -1.
qint64 pinnedStaff(const QString& where)
{
    static const QRegularExpression re(QStringLiteral("^\\s*staffid\\s*=\\s*(\\d{1,18})\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(where);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

void requireAny(const Call& call, const QStringList& codes)
{
    for (const QString& code : codes)
        if (call.op().can(code))
            return;
    call.requireRight(codes.first());
}

// Own bills (0101202) and own department (0101402) for non-administrators.
void billRestrictions(const Call& call, bool service, QStringList& out)
{
    const OperatorInfo& op = call.op();
    if (op.isAdministrator())
        return;
    if (op.rights.contains(QStringLiteral("0101202"))) {
        const QString n = quoteText(op.name);
        QString own = QStringLiteral("(opname=%1 or skrname=%1").arg(n);
        if (service)
            own += QStringLiteral(" or fwrname=%1").arg(n);
        out << own + u')';
    }
    if (op.rights.contains(QStringLiteral("0101402")))
        out << QStringLiteral("(departmentname=%1)").arg(quoteText(op.department));
}

} // namespace

QStringList readRestrictions(const Call& call, const sql::Table& table, const QString& where)
{
    const OperatorInfo& op = call.op();
    const QString name = lower(table.name);
    const sql::Gateway& gateway = call.services.gateway;
    QStringList out;

    auto keyRead = [&] {
        try {
            return gateway.keyEquality(table.name, where).has_value();
        } catch (const sql::FragmentError&) {
            return false;
        }
    };

    if (name == QLatin1String("v_ss_sale")) {
        if (!op.can(QStringLiteral("0100702")) && !(keyRead() && op.can(QStringLiteral("0100603"))))
            call.requireRight(QStringLiteral("0100702"));
        billRestrictions(call, false, out);
    } else if (name == QLatin1String("ss_sale")) {
        billRestrictions(call, false, out);
    } else if (name == QLatin1String("v_ss_service")) {
        if (!op.can(QStringLiteral("0102302")) && !(keyRead() && op.can(QStringLiteral("0102203"))))
            call.requireRight(QStringLiteral("0102302"));
        billRestrictions(call, true, out);
    } else if (name == QLatin1String("ss_service")) {
        billRestrictions(call, true, out);
    } else if (name == QLatin1String("v_ss_receipt") || name == QLatin1String("ss_receipt")) {
        // The tables behind the gated views are gated alike (the client reads
        // only the views), or the view's rule could be read around.
        requireAny(call, {QStringLiteral("0101902")});
        billRestrictions(call, false, out);
    } else if (name == QLatin1String("v_ss_receiptdetail") || name == QLatin1String("ss_receiptdetail")) {
        requireAny(call, {QStringLiteral("0101902")});
    } else if (name == QLatin1String("v_ss_myreceiptdetail")) {
        if (!op.isAdministrator())
            out << QStringLiteral("(skrname=%1)").arg(quoteText(op.name));
    } else if (name == QLatin1String("v_oa_sms") || name == QLatin1String("oa_sms")) {
        requireAny(call, {QStringLiteral("0101102")});
        if (!op.isAdministrator())
            out << QStringLiteral("(opname=%1)").arg(quoteText(op.name));
    } else if (name == QLatin1String("xt_log")) {
        if (!pinsOneBill(where))
            call.requireAdministrator();
    } else if (name == QLatin1String("xt_authoritydetail")) {
        if (pinnedStaff(where) != op.staffId)
            call.requireRight(QStringLiteral("0100502"));
    }
    return out;
}

bool isLoginOperatorList(const QStringList& r)
{
    if (r.size() != 6 || r[0].trimmed() != QLatin1String("0"))
        return false;
    if (r[1].trimmed().compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) != 0)
        return false;
    const QStringList fields = r[2].split(u',');
    for (const QString& f : fields) {
        const QString t = f.trimmed().toLower();
        if (t != QLatin1String("staffid") && t != QLatin1String("name"))
            return false;
    }
    QString where = r[5];
    where.remove(u' ');
    if (where.compare(QLatin1String("loginflag=1"), Qt::CaseInsensitive) != 0)
        return false;
    const QString order = r[3].simplified().toLower();
    return order == QLatin1String("name asc") || order == QLatin1String("tablecode asc");
}

} // namespace server::methods
