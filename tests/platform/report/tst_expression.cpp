// Memo texts with expressions: how they are taken apart and computed.

#include "platform/report/expression.h"

#include <QtTest>

using namespace report;

namespace {

// Answers fields of one data set "ds", the function Twice and the variable Page#.
class FakeContext : public EvalContext
{
public:
    // Follows the contract the evaluator is tested against: true with *out set, or false with
    // *error set. The data set name ignores case, while the field is looked up with its exact
    // case.
    bool fieldValue(const QString& dataSet, const QString& field, QVariant* out, QString* error) override
    {
        if (dataSet.compare(QLatin1String("ds"), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("no data set ") + dataSet;
            return false;
        }
        // The "empty" entry is present with a null value, so it passes the contains() check and
        // reads as null; a name not in the hash is an error instead.
        static const QHash<QString, QVariant> row = {
            {QStringLiteral("name"), QStringLiteral("电费1(度)")},
            {QStringLiteral("amt"), 84.0},
            {QStringLiteral("qty"), qlonglong(150)},
            {QStringLiteral("text number"), QStringLiteral("2.5")},
            {QStringLiteral("empty"), QVariant()},
        };
        if (!row.contains(field)) {
            *error = QStringLiteral("no field ") + field;
            return false;
        }
        *out = row.value(field);
        return true;
    }
    // A missing argument does not fail here: args.value(0) then gives an invalid QVariant, which
    // converts to 0.
    bool callFunction(const QString& name, const QVariantList& args, QVariant* out, QString* error) override
    {
        if (name.compare(QLatin1String("Twice"), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("no function ") + name;
            return false;
        }
        *out = args.value(0).toDouble() * 2;
        return true;
    }
    bool variable(const QString& name, QVariant* out, QString* error) override
    {
        if (name != QLatin1String("Page#")) {
            *error = QStringLiteral("no variable ") + name;
            return false;
        }
        *out = qlonglong(3);
        return true;
    }
};

// Joins literal and computed parts in order. A part whose expression is not valid is literal text.
// The first failing expression ends the work and its message replaces the text built so far, so a
// test row can expect an error as an ordinary string.
QString evaluateText(const MemoText& text)
{
    FakeContext context;
    QString out;
    for (const auto& part : text.parts) {
        if (!part.expression.isValid()) {
            out += part.literal;
            continue;
        }
        QVariant value;
        QString error;
        if (!part.expression.evaluate(context, &value, &error))
            return QStringLiteral("ERROR: ") + error;
        // part.format holds what an inline tag such as #n%2.2f asked for; 84.0 then prints as
        // 84.00, and as 84 without a tag.
        out += formatValue(value, part.format);
    }
    return out;
}

} // namespace

// Runs memo texts through two separate stages: parseMemoText splits a text at its delimiters and
// checks the syntax, then evaluateText computes the parts against a FakeContext. Syntax errors
// must show up in the first stage, unknown names and impossible arithmetic in the second. The rows
// of refuses stop after parsing and need no context.
class TestExpression : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain text") << "收款收据"
                                    << "收款收据";
        QTest::newRow("quoted field") << "项目：[ds.\"name\"]"
                                      << "项目：电费1(度)";
        QTest::newRow("bare field") << "[ds.amt]"
                                    << "84";
        QTest::newRow("angle field") << "[<ds.\"amt\">]"
                                     << "84";
        // Only the data set name differs in case in this row; FakeContext itself would not find a
        // field written AMT.
        QTest::newRow("field names ignore case") << "[DS.\"amt\"]"
                                                 << "84";
        QTest::newRow("function of a field") << "[Twice(<ds.\"amt\">)]"
                                             << "168";
        QTest::newRow("function names ignore case") << "[twice(1.5)]"
                                                    << "3";
        // Multiplication binds first: 150 * 2 + 1 is 301, while adding first would give 450.
        QTest::newRow("arithmetic") << "[<ds.\"qty\"> * 2 + 1]"
                                    << "301";
        QTest::newRow("parentheses") << "[(<ds.\"qty\"> + 50) / 4]"
                                     << "50";
        QTest::newRow("negation") << "[-<ds.\"amt\">]"
                                  << "-84";
        QTest::newRow("texts join with plus") << "[<ds.\"name\"> + '合计']"
                                              << "电费1(度)合计";
        QTest::newRow("numeric text in arithmetic") << "[<ds.\"text number\"> * 2]"
                                                    << "5";
        QTest::newRow("quote inside a text") << "['It''s']"
                                             << "It's";
        // A closing bracket inside single quotes belongs to the text and does not end the
        // expression.
        QTest::newRow("bracket inside a text") << "['[x]']"
                                               << "[x]";
        // Angle brackets outside the square ones are ordinary text, so they stay and show that
        // nothing was printed between them.
        QTest::newRow("null field reads empty") << "<[ds.\"empty\"]>"
                                                << "<>";
        QTest::newRow("variable") << "第[Page#]页"
                                  << "第3页";
        QTest::newRow("inline numeric format") << "¥[ds.\"amt\" #n%2.2f]"
                                               << "¥84.00";
        // Only the leading #n is the tag; the next # already belongs to the picture #,##0.00.
        QTest::newRow("inline picture format") << "[<ds.\"amt\"> #n#,##0.00]"
                                               << "84.00";
        QTest::newRow("two expressions") << "[ds.\"qty\"]×[ds.\"amt\"]"
                                         << "150×84";
        QTest::newRow("unknown field") << "[ds.\"nothing\"]"
                                       << "ERROR: no field nothing";
        QTest::newRow("unknown function") << "[Nothing(1)]"
                                          << "ERROR: no function Nothing";
        QTest::newRow("text in arithmetic") << "[<ds.\"name\"> * 2]"
                                            << "ERROR: “电费1(度)”不是数字";
        QTest::newRow("division by zero") << "[1 / 0]"
                                          << "ERROR: 除数为零";
    }
    void evaluates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        MemoText memo;
        QString error;
        // Parsing must succeed for the rows that expect ERROR too: names and divisors are looked
        // at in evaluation, not here.
        QVERIFY2(parseMemoText(text, QStringLiteral("["), QStringLiteral("]"), &memo, &error),
                 qPrintable(error));
        QCOMPARE(evaluateText(memo), expected);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("unclosed bracket") << "合计[ds.\"amt\""
                                          << "缺少“]”";
        QTest::newRow("empty brackets") << "[]"
                                        << "没有表达式";
        QTest::newRow("unclosed parenthesis") << "[Twice(1]"
                                              << "缺少“)”";
        // The open quote takes in the bracket as well, so the complaint is about the missing ] and
        // not about the quote.
        QTest::newRow("unclosed quote swallows the bracket") << "[ds.\"amt]"
                                                             << "缺少“]”";
        QTest::newRow("stray character") << "[ds.\"amt\" ?]"
                                         << "无法识别";
        QTest::newRow("operator without operand") << "[1 +]"
                                                  << "不完整";
        // The parentheses balance, so depth alone can be the reason for refusal; the 5000 minus
        // signs below must run into a limit too, though no parenthesis is open.
        QTest::newRow("nesting without end")
            << "[" + QString(5000, QLatin1Char('(')) + "1" + QString(5000, QLatin1Char(')')) + "]"
            << "嵌套太深";
        QTest::newRow("signs without end") << "[" + QString(5000, QLatin1Char('-')) + "1]"
                                           << "嵌套太深";
    }
    void refuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, messagePart);
        MemoText memo;
        QString error;
        QVERIFY(!parseMemoText(text, QStringLiteral("["), QStringLiteral("]"), &memo, &error));
        QVERIFY2(error.contains(messagePart), qPrintable(error));
    }

    void otherDelimiters()
    {
        MemoText memo;
        QString error;
        QVERIFY(parseMemoText(QStringLiteral("[不是表达式] <%ds.\"qty\"%>"), QStringLiteral("<%"),
                              QStringLiteral("%>"), &memo, &error));
        QCOMPARE(evaluateText(memo), QStringLiteral("[不是表达式] 150"));
    }

    void expressionsOff()
    {
        MemoText memo;
        QString error;
        // Null delimiters switch expressions off: the text comes through unchanged, brackets
        // included.
        QVERIFY(parseMemoText(QStringLiteral("[ds.\"qty\"]"), QString(), QString(), &memo, &error));
        QCOMPARE(evaluateText(memo), QStringLiteral("[ds.\"qty\"]"));
    }

    void usesVariable()
    {
        MemoText memo;
        QString error;
        QVERIFY(parseMemoText(QStringLiteral("共[TotalPages#]页"), QStringLiteral("["), QStringLiteral("]"),
                              &memo, &error));
        // The lookup works on the parsed text and ignores case. FakeContext does not know
        // TotalPages#, which does not matter because nothing is evaluated here.
        QVERIFY(memo.usesVariable(QStringLiteral("totalpages#")));
        QVERIFY(!memo.usesVariable(QStringLiteral("Page#")));
    }
};

QTEST_GUILESS_MAIN(TestExpression)
#include "tst_expression.moc"
