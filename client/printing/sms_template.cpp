#include "client/printing/sms_template.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/mobile_number.h"
#include "client/common/sql_text.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/connection/write_action.h"

#include <utility>

namespace printing {

namespace {

struct Placeholder
{
    const char16_t* text;
    const char* column; // null: the company short name of the SMS settings
};

// The receipt set, in the order of replacement: a value holding a later
// placeholder's text is replaced in turn.
const Placeholder kReceiptPlaceholders[] = {
    {u"<房间地址>", "adrname"},
    {u"<交款单位>", "companyname"},
    {u"<交款人>", "linkman"},
    {u"<联系电话>", "phone"},
    {u"<收款人>", "skrname"},
    {u"<收款方式>", "skfsname"},
    {u"<押金>", "yj_amt"},
    {u"<房租费>", "fz_amt"},
    {u"<管理费>", "gl_amt"},
    {u"<卫生费>", "ws_amt"},
    {u"<网络费>", "wl_amt"},
    {u"<电视费>", "ds_amt"},
    {u"<暖气费>", "nq_amt"},
    {u"<停车包月费>", "tc_amt"},
    {u"<厨房租赁费>", "cf_amt"},
    {u"<其它费用>", "qt_amt"},
    {u"<公摊用户数>", "shareuserqty"},
    {u"<电费1>", "df_amt1"},
    {u"<电费2>", "df_amt2"},
    {u"<总电费>", "df_amt"},
    {u"<水费1>", "sf_amt1"},
    {u"<水费2>", "sf_amt2"},
    {u"<总水费>", "sf_amt"},
    {u"<热水费1>", "rf_amt1"},
    {u"<热水费2>", "rf_amt2"},
    {u"<总热水费>", "rf_amt"},
    {u"<燃气费1>", "rq_amt1"},
    {u"<燃气费2>", "rq_amt2"},
    {u"<总燃气费>", "rq_amt"},
    {u"<公摊电费>", "gtdf_amt"},
    {u"<公摊水费>", "gtsf_amt"},
    {u"<公摊电梯费>", "gtdt_amt"},
    {u"<污水处理费>", "wsclf_amt"},
    {u"<垃圾清运费>", "ljqlf_amt"},
    {u"<总金额>", "totalamt"},
    {u"<大写金额>", "cnamt"},
    {u"<房间面积>", "acreage"},
    {u"<wifi信息>", "wifi"},
    {u"<备注>", "remark"},
    {u"<业务部门>", "departmentname"},
    {u"<开单日期>", "billdate"},
    {u"<单据编号>", "billcode"},
    {u"公司简称", nullptr},
};

// The reminder set: the paying unit's own columns.
const Placeholder kUnitPlaceholders[] = {
    {u"<编号>", "tablecode"},   {u"<名称>", "name"},           {u"<联系人>", "linkman"},
    {u"<身份证号>", "idcard"},  {u"<出生日期>", "birthday"},   {u"<今年生日>", "by_birthday"},
    {u"<联系电话>", "phone"},   {u"<房间地址>", "adr"},        {u"<租房日期>", "indate"},
    {u"<最新交费>", "newdate"}, {u"<天数/日期>", "cycledays"}, {u"<下次交费>", "nextdate"},
    {u"<退房日期>", "outdate"}, {u"<押金>", "yj_amt"},         {u"<备注>", "remark"},
    {u"公司简称", nullptr},
};

// ... and its room's.
const Placeholder kRoomPlaceholders[] = {
    {u"<房间面积>", "acreage"},
    {u"<wifi信息>", "wifi"},
};

// One record into Clt_SmsTemplet1. Whatever fails on the way (no
// connection, a refusal, a failed open) counts as no record.
bool readRecord(dataset::ClientDataSet& set, const QString& table, const QString& fields,
                const QString& order, const QString& where)
{
    try {
        RequestArray = connection::JsonArray::empty();
        for (const QString& text : DataSetRequest(0, table, fields, order, 1, where))
            AddRequestString(RequestArray, text);
        set.Close();
        if (!ServerProxy)
            return false;
        ServerProxy->AA_GetPackData(RequestArray);
        set.Open();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return set.Active() && !set.IsEmpty();
}

template <size_t N>
void replaceAll(QString& text, const Placeholder (&placeholders)[N], dataset::ClientDataSet& set)
{
    for (const Placeholder& p : placeholders) {
        const QString key = QString::fromUtf16(p.text);
        const QString value =
            p.column ? set.FieldByName(QString::fromLatin1(p.column)).AsString() : SmsCompanyName;
        text.replace(key, value);
    }
}

dataset::ClientDataSet& templetSet()
{
    if (!ShareDM1)
        throw dataset::DataSetError(QStringLiteral("共享数据模块尚未创建！"));
    return ShareDM1->Clt_SmsTemplet1;
}

// The template filled into `text`; false when the record it is filled
// from could not be read, `text` then holds what was filled so far.
bool fillTemplate(int kind, int id, QString& text)
{
    dataset::ClientDataSet& set = templetSet();
    if (kind <= 4) {
        if (!readRecord(set, QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid asc"),
                        QStringLiteral("saleid=") + FormatInt(id)))
            return false;
        set.First();
        if (kind == 0) {
            const QString mobile =
                common::NormalizeMobileNumber(set.FieldByName(QStringLiteral("phone")).AsString());
            const QString payer = set.FieldByName(QStringLiteral("linkman")).AsString();
            set.Close();
            if (mobile.isEmpty())
                text.clear();
            else
                text = payer.isEmpty() ? mobile : mobile + QLatin1Char(',') + payer;
            return true;
        }
        replaceAll(text, kReceiptPlaceholders, set);
        set.Close();
        return true;
    }

    if (!readRecord(set, QStringLiteral("v_aa_company"), QStringLiteral("*"), QStringLiteral("companyid asc"),
                    QStringLiteral("companyid=") + FormatInt(id)))
        return false;
    set.First();
    replaceAll(text, kUnitPlaceholders, set);
    const QString room = set.FieldByName(QStringLiteral("adr")).AsString();
    if (room.isEmpty())
        return true;
    if (!readRecord(set, QStringLiteral("aa_adr"), QStringLiteral("wifi,acreage,adrid"),
                    QStringLiteral("adrid asc"),
                    QStringLiteral("name='") + common::QuoteSqlText(room) + QLatin1Char('\'')))
        return false;
    set.First();
    replaceAll(text, kRoomPlaceholders, set);
    return true;
}

} // namespace

QString FillSmsTemplate(int kind, int id, const QString& templet)
{
    QString text = templet;
    fillTemplate(kind, id, text);
    return text;
}

QString GetSmsTemplet(int index)
{
    if (index < 0 || index >= int(SmsTemplets.size()))
        return QString();
    return SmsTemplets[size_t(index)];
}

void BuildSmsQueueRequest(int type, const QList<SmsMessage>& messages, connection::JsonArray* header,
                          connection::JsonArray* rows)
{
    *header = connection::JsonArray::empty();
    AddRequestString(*header, QStringLiteral("0"));
    AddRequestString(*header, QStringLiteral("0"));
    AddRequestString(*header, FormatInt(int(messages.size())));
    AddRequestString(*header, FormatInt(OperatorId));
    AddRequestString(*header, QStringLiteral("1"));
    AddRequestString(*header, FormatInt(type));
    *rows = connection::JsonArray::empty();
    for (const SmsMessage& m : messages) {
        AddRequestString(*rows, m.id);
        AddRequestString(*rows, common::QuoteSqlText(m.mobile));
        AddRequestString(*rows, common::QuoteSqlText(m.name));
        AddRequestString(*rows, common::QuoteSqlText(m.text));
    }
}

void SendBillSms(int saleId)
{
    const QString contact = FillSmsTemplate(0, saleId, QString());
    const int comma = contact.indexOf(QLatin1Char(','));
    SmsMessage message;
    message.id = FormatInt(saleId);
    message.mobile = common::NormalizeMobileNumber(comma >= 0 ? contact.left(comma) : contact);
    message.name = comma >= 0 ? contact.mid(comma + 1) : QString();
    if (message.mobile.isEmpty())
        return;
    // An office may keep its whole message in the signature and leave the
    // template empty: the signature alone is then the message. Only a
    // message with nothing to read in it is not sent.
    // A template that could not be filled would go out with its
    // placeholders ("<交款人>") in place of the receipt's values.
    QString text = GetSmsTemplet(SmsDefaultTemplet);
    if (!fillTemplate(1, saleId, text)) {
        common::WriteErrorLog(common::errorLogEntry(
            kSmsQueueLogCode,
            QStringLiteral("收据 %1 的短信模板未能填写（读取收据失败），短信未加入发送队列。").arg(saleId)));
        return;
    }
    message.text = text + SmsSignature;
    if (message.text.trimmed().isEmpty())
        return;

    RequestBuffersReset reset;
    try {
        BuildSmsQueueRequest(SmsSendType, {message}, &RequestArrays[0], &RequestArrays[4]);
        if (!ServerProxy)
            throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                              QStringLiteral("尚未连接服务器！"));
        // Its outcome, when the answer is lost, is told later naming the number.
        connection::WriteAction queued(QStringLiteral("发往 %1 的短信").arg(message.mobile));
        const connection::WriteScope scope(queued);
        ReplyArray = ServerProxy->OA_Mysms(RequestArrays[0], RequestArrays[4]);
        // A refusal comes back as the reply's message, not as an error.
        if (!ReplyArray.text(0).isEmpty())
            common::WriteErrorLog(common::errorLogEntry(kSmsQueueLogCode, ReplyArray.text(0)));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        common::WriteErrorLog(
            common::errorLogEntry(kSmsQueueLogCode, ExceptionText(std::current_exception())));
    }
}

} // namespace printing
