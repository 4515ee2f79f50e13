#pragma once
// Text messages of receipts and paying units: filling a message template
// from the record, handing out the templates of the SMS settings, and
// queueing a receipt's message on the server (OA_Mysms). The client never
// talks to a gateway; the server sends what is queued.
//
// Templates are free text with placeholders such as "<交款人>" (receipts) or
// "<名称>" (paying units) and the bare words "公司简称", which become
// SmsCompanyName. Values are the record's columns as the data set writes
// them, unformatted; a null column removes its placeholder.
//
// Main thread only: the routines use ShareDM1->Clt_SmsTemplet1 and the
// shared request buffers.

#include "client/connection/json_array.h"

#include <QString>

namespace printing {

// The place code of the error-log entry of a message that could not be queued.
inline const QString kSmsQueueLogCode = QStringLiteral("Sms_00001");

// kind 0: the receipt's contact, "<mobile>,<payer>" (the mobile alone when
// the payer is empty, "" when the phone is no mobile number); kinds up to 4
// (callers use 1): the template with the receipt's placeholders replaced;
// kinds above 4 (6, 7, 8): the template with the paying unit's and its
// room's placeholders replaced. id: saleid for kinds up to 4, companyid
// above. A record that is missing or cannot be read gives the template back
// unchanged; nothing is shown or logged.
QString FillSmsTemplate(int kind, int id, const QString& templet);

// The template of that index of SmsTemplets (0..2 receipt formats, 3
// birthday, 4 payment, 5 move-out reminder); "" for any other index.
QString GetSmsTemplet(int index);

// The two arrays of OA_Mysms for messages of one type: the header
// ["0","0",count,OperatorId,"1",type] and four texts per message (id,
// mobile, name, text), the last three with their single quotes doubled.
struct SmsMessage
{
    QString id;
    QString mobile;
    QString name;
    QString text;
};
void BuildSmsQueueRequest(int type, const QList<SmsMessage>& messages, connection::JsonArray* header,
                          connection::JsonArray* rows);

// Queues the message of one saved receipt: to the receipt's mobile number
// and payer, the default template filled from the receipt, followed by
// SmsSignature (the signature alone when the template is empty); the
// message type is SmsSendType. Nothing is queued without a mobile number,
// or when the message would hold blanks only. A queue request that fails is
// written to the error log, never shown; the request buffers are reset
// afterwards. Receipts only: a service bill's id is not looked up.
void SendBillSms(int saleId);

} // namespace printing
