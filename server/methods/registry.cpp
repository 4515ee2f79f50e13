/*
 * Holds the table that ties a method name to its handler and to the checks and refusal shape that
 * go with it. buildSpecs fills the list once, methodSpecs keeps it for the life of the process,
 * and findMethod looks names up in an index of pointers into that list. A new method needs its row
 * here and its name in protocol::methodNames(), in the same place.
 */
#include "server/methods/registry.h"

#include "server/methods/data_methods.h"

#include <QHash>

namespace server {

namespace {

using A = ArgKind;

// Rows are aggregates in the field order of MethodSpec: name, handler, phase, arguments, reply,
// refusal, refuseAsError. A row that stops after refusal leaves refuseAsError false, and
// reordering the struct's fields would shift the meaning of the rows.
QVector<MethodSpec> buildSpecs()
{
    // Stands where the refusal message goes, which need not be element 0: XT_LoginUser puts "2"
    // first and the message second. Data-set rows and EchoString leave the template empty.
    const QString msg = messagePlaceholder();
    QVector<MethodSpec> specs{
        {"EchoString", methods::echoString, Phase::New, {A::Text}, ReplyKind::Text, {}},
        {"AA_GetPackData", methods::getPackData, Phase::LoggedIn, {A::Strings}, ReplyKind::DataSet, {}},
        {"AA_GetDataSet", methods::getDataSet, Phase::AccountSet, {A::Strings}, ReplyKind::DataSet, {}},
        {"AA_GetRowsPages",
         methods::getRowsPages,
         Phase::LoggedIn,
         {A::Strings},
         ReplyKind::Strings,
         {msg, "0"},
         true},
        {"AA_Insert1", methods::insert1, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg, "0"}},
        {"AA_Insert2", methods::insert2, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg, "0", ""}},
        {"AA_Update1", methods::update1, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg}},
        {"AA_Delete1", methods::delete1, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg}},
        {"XT_CheckSrvState",
         methods::checkSrvState,
         Phase::New,
         {A::Text},
         ReplyKind::Strings,
         {msg, "0", "0"},
         true},
        {"XT_GetUserInfo", methods::getUserInfo, Phase::LoggedIn, {}, ReplyKind::Strings, {msg}, true},
        {"XT_LoginUser",
         methods::loginUser,
         Phase::Verified,
         {A::Strings},
         ReplyKind::Strings,
         {"2", msg, "", "", "0", ""}},
        {"XT_LoginAccout", methods::loginAccout, Phase::Verified, {A::Integer}, ReplyKind::Strings, {msg}},
        {"XT_GetAccout", methods::getAccout, Phase::Verified, {}, ReplyKind::DataSet, {}},
        {"AA_MutliTB",
         methods::saveSeveralTables,
         Phase::LoggedIn,
         {A::OptionalStrings, A::OptionalStrings, A::OptionalStrings, A::OptionalStrings, A::OptionalStrings,
          A::OptionalStrings, A::OptionalStrings, A::OptionalStrings, A::OptionalStrings, A::OptionalStrings,
          A::OptionalStrings},
         ReplyKind::Strings,
         {msg, "0", ""}},
        {"XT_LoginPWD", methods::loginPwd, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg}},
        {"AA_EditBill",
         methods::editBill,
         Phase::LoggedIn,
         {A::OptionalStrings, A::OptionalStrings, A::OptionalStrings, A::OptionalStrings, A::OptionalStrings,
          A::OptionalStrings, A::OptionalStrings},
         ReplyKind::Strings,
         {msg, "0", ""}},
        {"XT_Refresh",
         methods::refresh,
         Phase::LoggedIn,
         {A::Integer, A::Integer},
         ReplyKind::Strings,
         {msg}},
        {"AA_InputData",
         methods::importRow,
         Phase::LoggedIn,
         {A::Strings, A::Strings, A::Strings},
         ReplyKind::Strings,
         {msg}},
        {"PR_Print", methods::printRows, Phase::LoggedIn, {A::Strings}, ReplyKind::DataSet, {}},
        {"AA_NoPassDelBill",
         methods::noPassDelBill,
         Phase::LoggedIn,
         {A::Strings},
         ReplyKind::Strings,
         {msg}},
        {"OA_Mysms", methods::mySms, Phase::LoggedIn, {A::Strings, A::Strings}, ReplyKind::Strings, {msg}},
        {"RE_AllReport", methods::reportRows, Phase::LoggedIn, {A::Strings}, ReplyKind::DataSet, {}},
        {"XT_Warndata", methods::warnData, Phase::LoggedIn, {}, ReplyKind::Strings, {msg, "0", "0", "0"}},
        {"AA_BigFld", methods::bigField, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg, "0"}},
        {"AA_Tree1",
         methods::goodsTree,
         Phase::LoggedIn,
         {A::Integer, A::Strings},
         ReplyKind::Strings,
         {msg}},
        {"XT_BakMyData", methods::backupData, Phase::LoggedIn, {A::Strings}, ReplyKind::Strings, {msg, ""}},
    };
    // Compares the counts only, and only in builds with assertions on, so names and order must be
    // kept in step by hand.
    Q_ASSERT(specs.size() == protocol::methodNames().size());
    return specs;
}

} // namespace

const QVector<MethodSpec>& methodSpecs()
{
    static const QVector<MethodSpec> specs = buildSpecs();
    return specs;
}

const MethodSpec* findMethod(const QString& name)
{
    // The pointers stay valid because methodSpecs returns a reference to a static list that is not
    // changed after it is built. Looping over a copy here would leave them dangling.
    static const QHash<QString, const MethodSpec*> index = [] {
        QHash<QString, const MethodSpec*> h;
        for (const MethodSpec& s : methodSpecs())
            h.insert(s.name, &s);
        return h;
    }();
    // An unknown name gives null, so the caller must test the result; matching is exact, including
    // case.
    return index.value(name, nullptr);
}

} // namespace server
