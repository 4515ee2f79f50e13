#pragma once
// The client's project-wide state: the program folder, the connection and
// login globals, the account-set and text-message settings loaded after
// login, and a few texts handed from one window to another. Every unit reads
// and writes them directly; they are set on the main thread (the connect
// worker sets the connection ones before any window reads them).
//
// Texts start empty, numbers at 0 and flags off; only BillingCycleNames is
// filled from the start.

#include <QString>
#include <QStringList>
#include <array>

// --- program folder and connection -----------------------------------------
extern QString AppDir;     // program folder, no trailing separator
extern QString ServerHost; // address, domain or account name, as ConType says
extern int ServerPort;
extern int ConType;        // 0 IP address, 1 domain name, 2 account name
extern QString VerifyCode; // sent to XT_CheckSrvState
extern QString SessionId;  // this run's session id, sent on every call

// --- login -------------------------------------------------------------------
extern bool LoggedIn;
extern int AccountSetId;
extern QString AccountSetName;
extern int OperatorId;
extern QString OperatorName;
extern QString OperatorRole;   // staff types, "管理员" passes every rights check
extern QString OperatorRights; // the granted right codes in one text
extern QString OperatorDept;
extern int IdleLockMinutes; // 0: no idle lock
extern QString RememberedPwd;

// --- names and formulas set by the after-login load --------------------------
extern QString UserInfoName;         // report-title prefix when UseAccountName is off
extern QString SaleAmountFormula;    // "实用*单价" once loaded
extern QString ServiceAmountFormula; // "数量*单价" once loaded
extern QString TransferAdrName;      // hand-over from the reminder lists to receipt entry

// --- account-set settings (xt_accountset), one global per key ---------------
extern int PageSize;        // "pagesize"
extern bool EditMinus;      // "editminus"
extern int SrAhead;         // "srahead"
extern int FzAhead;         // "fzahead"
extern int JfAhead;         // "jfahead"
extern bool ShareDf;        // "sharedf"
extern bool ShareSf;        // "sharesf"
extern bool ShareDtf;       // "sharedtf"
extern int AmtPoint;        // "amtpoint", the number format of FormatAmount
extern bool PrintFixed;     // "printfixed"
extern bool DefaultPrint;   // "defaultprint"
extern bool PrintPreview;   // "printpreview"
extern bool DRate;          // "drate"
extern bool ListSample;     // "listsample"
extern bool BillCodeLimit;  // "billcodelimit"
extern bool UseAccountName; // "useaccountname"
extern bool MjFzf;          // "mjfzf"
extern bool MjGlf;          // "mjglf"
extern bool MjWsf;          // "mjwsf"
extern bool MjNqf;          // "mjnqf"
extern int RowCnt;          // "rowcnt" plus one

// --- text-message settings (oa_smsconfig) -----------------------------------
extern int SmsSendType;       // 0 none, 1 after save, 2 after print
extern int SmsDefaultTemplet; // 0..5
extern QString SmsWebName;
extern QString SmsWebPwd;
extern std::array<QString, 6> SmsTemplets;
extern QString SmsCompanyName;
extern QString SmsSignature;

// --- online update texts ------------------------------------------------------
extern QString UpdateTitle;
extern QString UpdateNotes;
extern QString UpdateVersionText;
extern QString UpdateExeUrl;
extern QString UpdateIniUrl;
extern QString UpdaterPath;

// The main window's client size after each resize; the business windows
// take it as their first size.
extern int MainClientWidth;
extern int MainClientHeight;

// The payment-rule kinds of a paying unit (its chargetype), in kind order:
// the list position in the paying-unit editor is the kind.
extern const std::array<QString, 16> BillingCycleNames;
