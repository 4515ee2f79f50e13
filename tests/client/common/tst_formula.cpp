// The formula evaluator of the fee rows.

#include "client/common/formula.h"

#include <QTest>

using namespace common;

// Checks EvalFormula purely through text: a formula goes in as a string, and either the printed
// number or a Chinese error message comes back as a string too. Qt Test calls evaluate_data to
// fill the table and then evaluate once for each row, so a failing row is reported by its tag and
// the others still run. leavesTheCallersTextAlone needs no table and checks that the argument
// survives the call.
class TestFormula : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluate_data();
    void evaluate();
    void leavesTheCallersTextAlone();
};

void TestFormula::evaluate_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("result");

    // Values.
    QTest::newRow("precedence") << "2+3*4"
                                << "14";
    QTest::newRow("subtraction left to right") << "10-4-3"
                                               << "3";
    QTest::newRow("division left to right") << "8/4/2"
                                            << "1";
    QTest::newRow("mixed products") << "2*3/4"
                                    << "1.5";
    QTest::newRow("brackets") << "2*(3+4)"
                              << "14";
    QTest::newRow("square and curly brackets") << "[1+2]*{3}"
                                               << "9";
    // The kinds of bracket need not match: (1+2] counts as a pair, so this is 3*3.
    QTest::newRow("mixed bracket pair") << "(1+2]*3"
                                        << "9";
    QTest::newRow("blanks ignored") << "1 + 2"
                                    << "3";
    QTest::newRow("a third") << "1/3"
                             << "0.333333333333333";
    QTest::newRow("two thirds") << "2/3"
                                << "0.666666666666667";
    QTest::newRow("hundred thirds") << "100/3"
                                    << "33.3333333333333";
    // The quotient is reduced to 0.333333333333333 before it is multiplied by 3, so the result
    // stays just short of 1. Carrying full doubles from step to step would change this row.
    QTest::newRow("intermediates keep 15 digits") << "1/3*3"
                                                  << "0.999999999999999";
    QTest::newRow("binary sum") << "0.1+0.2"
                                << "0.3";
    QTest::newRow("product becomes whole") << "12.5*0.8"
                                           << "10";
    QTest::newRow("negative result") << "120-134"
                                     << "-14";
    QTest::newRow("minus after times") << "3*-4"
                                       << "-12";
    QTest::newRow("sign of the first number") << "-3*4"
                                              << "-12";
    QTest::newRow("minus after divide") << "6/-3"
                                        << "-2";
    // A minus right after another operator is the sign of the next number, so this is 5-(-3). A
    // plus in that place is refused, as the 5++3 and 2*+3 rows show.
    QTest::newRow("minus minus") << "5--3"
                                 << "8";
    QTest::newRow("plus minus") << "5+-3"
                                << "2";
    QTest::newRow("negative product in a sum") << "2+3*-4"
                                               << "-10";
    QTest::newRow("two negative factors") << "2*-3*-4"
                                          << "24";
    QTest::newRow("minus minus then plus") << "1--2+3"
                                           << "6";
    // A bracket's value takes the bracket's place in the text and no multiplication is implied, so
    // this reads as 23 and not as 6. Read the same way, 2-(-3) becomes 2--3, which is 5.
    QTest::newRow("number next to bracket is joined") << "2(3)"
                                                      << "23";
    QTest::newRow("negative bracket") << "2-(-3)"
                                      << "5";
    QTest::newRow("leading plus") << "+5"
                                  << "5";
    QTest::newRow("leading minus is rewritten") << "-1.50"
                                                << "-1.5";
    // A lone number comes back exactly as typed, trailing zero included, whereas the sign in -1.50
    // is enough to have it evaluated and printed anew. The next two rows also come back as they
    // are, without an error message.
    QTest::newRow("lone number returned unchanged") << "1.50"
                                                    << "1.50";
    QTest::newRow("two points returned unchanged") << "1.2.3"
                                                   << "1.2.3";
    QTest::newRow("stray closing bracket unchanged") << "5)"
                                                     << "5)";
    QTest::newRow("number ending in a point") << "1.+1"
                                              << "2";
    QTest::newRow("number starting with a point") << ".5+1"
                                                  << "1.5";
    QTest::newRow("small product") << "0.001*0.1"
                                   << "0.0001";
    // General number formatting switches to an exponent below 0.0001, and the evaluator refuses a
    // typed e as an illegal character. So 0.00009 must be written in plain digits, and so must the
    // intermediate 0.0000000001 of the next row.
    QTest::newRow("product below 0.0001 stays plain") << "0.001*0.09"
                                                      << "0.00009";
    QTest::newRow("small product inside a sum") << "0.00001*0.00001+1"
                                                << "1.0000000001";
    QTest::newRow("large product stays plain") << "1000000*1000000000"
                                               << "1000000000000000";
    QTest::newRow("negative first factor times negative") << "-3*-4"
                                                          << "12";
    QTest::newRow("usage of a metered row") << "1234.5-1200"
                                            << "34.5";
    QTest::newRow("amount of a fee row") << "34.5*0.56"
                                         << "19.32";

    // Messages.
    QTest::newRow("divide by zero") << "5/0"
                                    << "公式错误，除数为零，无意义！";
    QTest::newRow("divide by zero with decimals") << "5/0.00"
                                                  << "公式错误，除数为零，无意义！";
    QTest::newRow("empty") << ""
                           << "公式错误，公式为空！";
    QTest::newRow("blanks only") << "   "
                                 << "公式错误，公式为空！";
    QTest::newRow("empty brackets") << "()"
                                    << "公式错误，公式为空！";
    QTest::newRow("comma") << "1,5"
                           << "公式错误，公式含有非法运算符！";
    QTest::newRow("exponent typed") << "1e5"
                                    << "公式错误，公式含有非法运算符！";
    QTest::newRow("field name left in") << "实用*2"
                                        << "公式错误，公式含有非法运算符！";
    QTest::newRow("tab") << "1\t+2"
                         << "公式错误，公式含有非法运算符！";
    QTest::newRow("unclosed bracket") << "(1+2"
                                      << "公式错误，没有配对的”)“！";
    QTest::newRow("outer bracket unclosed") << "((1+2)"
                                            << "公式错误，没有配对的”)“！";
    QTest::newRow("times first") << "*5"
                                 << "公式错误，首或尾字符是*/运算符！";
    QTest::newRow("times last") << "5*"
                                << "公式错误，首或尾字符是*/运算符！";
    // The wording for a trailing operator depends on what stands before it: after a product the
    // message names all four signs, after a single number only + and - in quotes, and after a sum
    // the same two without quotes. The texts are compared exactly.
    QTest::newRow("product then trailing plus") << "2*3+"
                                                << "公式错误，尾字符是”+-*/”运算符！";
    QTest::newRow("times then trailing minus") << "2*-"
                                               << "公式错误，尾字符是”+-*/”运算符！";
    QTest::newRow("trailing minus") << "5-"
                                    << "公式错误，尾字符是“+-”运算符！";
    QTest::newRow("sum then trailing minus") << "1+2-"
                                             << "公式错误，尾字符是+-运算符！";
    QTest::newRow("plus plus") << "5++3"
                               << "公式错误！";
    QTest::newRow("plus after times") << "2*+3"
                                      << "公式错误！";
    QTest::newRow("times times") << "2**3"
                                 << "公式错误！";
    QTest::newRow("two signs before the first number") << "--3"
                                                       << "公式错误！";
    QTest::newRow("two points in a sum") << "1.2.3+1"
                                         << "公式错误！";
    QTest::newRow("lone point") << ".+1"
                                << "公式错误！";
    // The error text takes the bracket's place. Alone it is the whole result; with +1 behind it,
    // as in the next row, it is no usable operand and the general message comes out.
    QTest::newRow("message of a bracket is the result") << "(5/0)"
                                                        << "公式错误，除数为零，无意义！";
    QTest::newRow("message of a bracket fails the sum") << "(5/0)+1"
                                                        << "公式错误！";
    // 400 nines exceed the largest double, about 1.8e308. The row expects a message instead of a
    // printed infinity.
    QTest::newRow("operand beyond a double") << QString(400, QLatin1Char('9')) + "*2"
                                             << "公式错误！";
}

void TestFormula::evaluate()
{
    QFETCH(QString, formula);
    QFETCH(QString, result);
    QCOMPARE(EvalFormula(formula), result);
}

void TestFormula::leavesTheCallersTextAlone()
{
    // The text holds blanks and square brackets, so an evaluator that tidied its input in place
    // would show up in the second comparison. The first one makes sure the formula was really
    // worked out: 3*3 is 9.
    const QString formula = QStringLiteral("[1 + 2] * 3");
    QCOMPARE(EvalFormula(formula), QStringLiteral("9"));
    QCOMPARE(formula, QStringLiteral("[1 + 2] * 3"));
}

QTEST_GUILESS_MAIN(TestFormula)
#include "tst_formula.moc"
