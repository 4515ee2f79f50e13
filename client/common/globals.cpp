/*
 * Gives the client's shared variables their single definition and their starting values; other
 * units reach them through the extern declarations of the header. They are plain objects without a
 * lock or change notice, so a reader sees whatever was assigned last.
 */
#include "client/common/globals.h"

QString AppDir;
QString ServerHost;
int ServerPort = 0;
int ConType = 0;
QString VerifyCode;
QString SessionId;

bool LoggedIn = false;
int AccountSetId = 0;
QString AccountSetName;
int OperatorId = 0;
QString OperatorName;
QString OperatorRole;
QString OperatorRights;
QString OperatorDept;
int IdleLockMinutes = 0;
QString RememberedPwd;

QString UserInfoName;
QString SaleAmountFormula;
QString ServiceAmountFormula;
QString TransferAdrName;

int PageSize = 0;
bool EditMinus = false;
int SrAhead = 0;
int FzAhead = 0;
int JfAhead = 0;
bool ShareDf = false;
bool ShareSf = false;
bool ShareDtf = false;
int AmtPoint = 0;
bool PrintFixed = false;
bool DefaultPrint = false;
bool PrintPreview = false;
bool DRate = false;
bool ListSample = false;
bool BillCodeLimit = false;
bool UseAccountName = false;
bool MjFzf = false;
bool MjGlf = false;
bool MjWsf = false;
bool MjNqf = false;
int RowCnt = 0;

int SmsSendType = 0;
int SmsDefaultTemplet = 0;
QString SmsWebName;
QString SmsWebPwd;
std::array<QString, 6> SmsTemplets;
QString SmsCompanyName;
QString SmsSignature;

QString UpdateTitle;
QString UpdateNotes;
QString UpdateVersionText;
QString UpdateExeUrl;
QString UpdateIniUrl;
QString UpdaterPath;

int MainClientWidth = 0;
int MainClientHeight = 0;

// The extern declaration in the included header gives this const array external linkage.
// Reordering entries would change what a stored kind means. Positions 1 to 12 equal the months in
// the name (12 is one year); 13, 14 and 15 stand for 18, 24 and 36 months.
const std::array<QString, 16> BillingCycleNames{
    QStringLiteral("固定天数"),     QStringLiteral("固定每月日期"),   QStringLiteral("固定两月日期"),
    QStringLiteral("固定三月日期"), QStringLiteral("固定四月日期"),   QStringLiteral("固定五月日期"),
    QStringLiteral("固定六月日期"), QStringLiteral("固定七月日期"),   QStringLiteral("固定八月日期"),
    QStringLiteral("固定九月日期"), QStringLiteral("固定十月日期"),   QStringLiteral("固定十一月日期"),
    QStringLiteral("固定一年日期"), QStringLiteral("固定一年半日期"), QStringLiteral("固定两年日期"),
    QStringLiteral("固定三年日期"),
};
