/*
 * Turns expression text into a tree once, walks that tree at each evaluation, and splits memo text
 * into literals and expressions. The parser descends from parseAdditive through
 * parseMultiplicative and parseUnary to parsePrimary; parentheses and call arguments lead back to
 * parseAdditive. These steps share the text, the position m_pos and the first error, and a null
 * node passes a failure upwards. evaluateNode computes constants and operators itself but asks the
 * EvalContext for fields, variables and functions, so an unknown name shows up at evaluation, not
 * while parsing. parseMemoText finds the delimiters, cuts off an inline format and hands the rest
 * to Expression::parse.
 */
#include "platform/report/expression.h"

#include <cmath>
#include <vector>

namespace report {

// One step of a parsed expression; kind decides which of the other fields count. Finished nodes
// are held through pointers to const, so copies of an Expression share one tree and evaluation
// leaves it unchanged.
struct ExprNode
{
    enum class Kind
    {
        Literal,
        Field,
        Variable,
        Call,
        Negate,
        Binary,
    };
    Kind kind = Kind::Literal;
    QVariant literal;
    QString name;  // data set, variable or function
    QString field; // field of a data set
    QChar op;
    // Two operands for Binary, left one first, one for Negate, the arguments in call order for
    // Call, none for the other kinds. evaluateNode relies on these counts.
    std::vector<std::shared_ptr<const ExprNode>> children;
};

namespace {

using NodePtr = std::shared_ptr<const ExprNode>;

// QChar goes by Unicode, so letters of any script count and a Chinese variable name needs no angle
// brackets.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// Digits count from the second character on: x1 is one name, while 1x reads as the number 1
// followed by text that parseAll rejects.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}


// Each parse method starts at m_pos and, on success, leaves it just behind what it read. A Parser
// serves one text, since nothing resets the position or the error.
class Parser
{
public:
    explicit Parser(const QString& text) : m_s(text) {}

    // Succeeds when the whole text is used up: "1 2" reads the 1, stops at the 2 and fails.
    NodePtr parseAll(QString* error)
    {
        NodePtr node = parseAdditive();
        if (node) {
            skipSpace();
            if (m_pos < m_s.size())
                fail(QStringLiteral("无法识别“%1”").arg(m_s.mid(m_pos)));
        }
        // The error decides, not the node: leftover text records a failure while node is still
        // set.
        if (!m_error.isEmpty()) {
            *error = m_error;
            return nullptr;
        }
        return node;
    }

private:
    // The first message comes from the place where reading went wrong; a later one from a caller
    // must not replace it.
    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    void skipSpace()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }

    // Moves m_pos past blanks for good, so a following ++m_pos consumes exactly the character
    // returned. At the end of the text the result is a null QChar, which equals none of the signs
    // the callers test for.
    QChar peek()
    {
        skipSpace();
        return m_pos < m_s.size() ? m_s.at(m_pos) : QChar();
    }

    static NodePtr binary(QChar op, NodePtr left, NodePtr right)
    {
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Binary;
        node->op = op;
        node->children = {std::move(left), std::move(right)};
        return node;
    }

    // Nesting deeper than any real expression goes would only exhaust the stack.
    static constexpr int kMaxDepth = 200;

    // Holds one nesting level while the calling method runs. The destructor gives it back on each
    // return path, the early null ones included.
    struct DepthGuard
    {
        explicit DepthGuard(Parser& parser) : m_parser(parser) { ++m_parser.m_depth; }
        ~DepthGuard() { --m_parser.m_depth; }
        Parser& m_parser;
    };

    // Sums and differences group from the left, as each new operator takes the tree built so far
    // as its left operand: 7 - 2 - 1 is (7 - 2) - 1 = 4. A character that is no plus or minus
    // stays unread for the caller, for example a closing parenthesis or a comma.
    NodePtr parseAdditive()
    {
        DepthGuard guard(*this);
        // parseAdditive and parseUnary both count, so a pair of parentheses costs two levels: 99
        // nested pairs fit, and in the 100th the depth reaches 201 here and parsing fails.
        if (m_depth > kMaxDepth) {
            fail(QStringLiteral("嵌套太深"));
            return nullptr;
        }
        NodePtr left = parseMultiplicative();
        while (left) {
            const QChar c = peek();
            if (c != QLatin1Char('+') && c != QLatin1Char('-'))
                break;
            ++m_pos;
            NodePtr right = parseMultiplicative();
            if (!right)
                return nullptr;
            left = binary(c, left, right);
        }
        return left;
    }

    // Sits between sum and sign, which makes products bind tighter: 2 + 3 * 4 hands 3 * 4 to the
    // sum as one operand and gives 14. Equal ranks group from the left, so 8 / 4 / 2 is 1.
    NodePtr parseMultiplicative()
    {
        NodePtr left = parseUnary();
        while (left) {
            const QChar c = peek();
            if (c != QLatin1Char('*') && c != QLatin1Char('/'))
                break;
            ++m_pos;
            NodePtr right = parseUnary();
            if (!right)
                return nullptr;
            left = binary(c, left, right);
        }
        return left;
    }

    // Calls itself for the operand, so signs may repeat: - -3 nests two Negate nodes and yields 3.
    // A plus leaves no node and returns its operand unchanged, even a text.
    NodePtr parseUnary()
    {
        DepthGuard guard(*this);
        if (m_depth > kMaxDepth) {
            fail(QStringLiteral("嵌套太深"));
            return nullptr;
        }
        const QChar c = peek();
        if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            ++m_pos;
            NodePtr operand = parseUnary();
            if (!operand || c == QLatin1Char('+'))
                return operand;
            auto node = std::make_shared<ExprNode>();
            node->kind = ExprNode::Kind::Negate;
            node->children = {operand};
            return node;
        }
        return parsePrimary();
    }

    // A quoted text starting at m_pos; a doubled quote stands for one.
    bool readQuoted(QString* out)
    {
        // The opening character is also the one that closes, so 'a"b' keeps its double quote as
        // text, and 'it''s' reads as it's. A backslash has no special meaning.
        const QChar quote = m_s.at(m_pos++);
        out->clear();
        while (m_pos < m_s.size()) {
            const QChar c = m_s.at(m_pos++);
            if (c == quote) {
                if (m_pos < m_s.size() && m_s.at(m_pos) == quote) {
                    out->append(quote);
                    ++m_pos;
                    continue;
                }
                return true;
            }
            out->append(c);
        }
        fail(QStringLiteral("引号未闭合"));
        return false;
    }

    NodePtr literal(const QVariant& value)
    {
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Literal;
        node->literal = value;
        return node;
    }

    // Bare fields and those in angle brackets both end here, so the check for an empty half covers
    // both: "ds." fails while parsing instead of at evaluation.
    NodePtr fieldNode(const QString& dataSet, const QString& field)
    {
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Field;
        node->name = dataSet.trimmed();
        node->field = field.trimmed();
        if (node->name.isEmpty() || node->field.isEmpty()) {
            fail(QStringLiteral("数据字段“%1.%2”不完整").arg(dataSet, field));
            return nullptr;
        }
        return node;
    }

    NodePtr variableNode(const QString& name)
    {
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Variable;
        node->name = name.trimmed();
        return node;
    }

    // <data set."field"> or <variable>
    NodePtr parseAngle()
    {
        // The content is taken as a name, not parsed as an expression, so blanks and operator
        // signs may occur in it. Only double quotes are tracked; they let a field name hold the
        // bracket itself, as in <ds."a>b">.
        const int start = ++m_pos;
        QChar quote;
        while (m_pos < m_s.size()) {
            const QChar c = m_s.at(m_pos);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
            ++m_pos;
        }
        if (m_pos >= m_s.size()) {
            fail(QStringLiteral("缺少“>”"));
            return nullptr;
        }
        const QString inner = m_s.mid(start, m_pos - start).trimmed();
        ++m_pos;
        // The first dot followed by a quote splits, so a quoted field may hold dots: ds."a.b" is
        // field a.b of data set ds.
        const int quoted = inner.indexOf(QStringLiteral(".\""));
        if (quoted > 0) {
            QString field = inner.mid(quoted + 2);
            if (!field.endsWith(QLatin1Char('"'))) {
                fail(QStringLiteral("引号未闭合"));
                return nullptr;
            }
            field.chop(1);
            return fieldNode(inner.left(quoted), field);
        }
        // Without quotes the last dot splits: a.b.c is field c of data set a.b.
        const int dot = inner.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            return fieldNode(inner.left(dot), inner.mid(dot + 1));
        if (inner.isEmpty()) {
            fail(QStringLiteral("“<>”中没有名称"));
            return nullptr;
        }
        return variableNode(inner);
    }

    // The first character decides the kind of operand; a dot also needs a digit behind it, as in
    // .5. Parentheses leave no node of their own, since the shape of the tree already carries the
    // grouping.
    NodePtr parsePrimary()
    {
        const QChar c = peek();
        if (c.isNull()) {
            fail(QStringLiteral("表达式不完整"));
            return nullptr;
        }
        if (c == QLatin1Char('(')) {
            ++m_pos;
            NodePtr inner = parseAdditive();
            if (!inner)
                return nullptr;
            if (peek() != QLatin1Char(')')) {
                fail(QStringLiteral("缺少“)”"));
                return nullptr;
            }
            ++m_pos;
            return inner;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            if (!readQuoted(&text))
                return nullptr;
            return literal(text);
        }
        if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < m_s.size() && m_s.at(m_pos + 1).isDigit()))
            return parseNumber();
        if (c == QLatin1Char('<'))
            return parseAngle();
        if (isIdentStart(c))
            return parseNamed();
        fail(QStringLiteral("无法识别的字符“%1”").arg(c));
        return nullptr;
    }

    // Takes digits and at most one dot, no sign and no exponent: 1.2.3 stops before the second dot
    // and the rest is rejected later. Without a dot the value stays a 64-bit whole number, so
    // evaluateNode can calculate exactly; one too large for that falls through to double.
    NodePtr parseNumber()
    {
        const int start = m_pos;
        bool dot = false;
        while (m_pos < m_s.size()) {
            const QChar d = m_s.at(m_pos);
            if (d == QLatin1Char('.') && !dot) {
                dot = true;
            } else if (!d.isDigit()) {
                break;
            }
            ++m_pos;
        }
        const QString text = m_s.mid(start, m_pos - start);
        bool ok = false;
        if (!dot) {
            const qlonglong n = text.toLongLong(&ok);
            if (ok)
                return literal(QVariant::fromValue<qlonglong>(n));
        }
        const double d = text.toDouble(&ok);
        if (!ok) {
            fail(QStringLiteral("数字“%1”无效").arg(text));
            return nullptr;
        }
        return literal(d);
    }

    // What follows the name decides: an opening parenthesis makes a call, a dot a field, anything
    // else a variable. Blanks may stand before either sign because peek skips them.
    NodePtr parseNamed()
    {
        const int start = m_pos;
        while (m_pos < m_s.size() && isIdentChar(m_s.at(m_pos)))
            ++m_pos;
        // One trailing # belongs to the name, so Page# is a single variable.
        if (m_pos < m_s.size() && m_s.at(m_pos) == QLatin1Char('#'))
            ++m_pos;
        const QString name = m_s.mid(start, m_pos - start);
        const QChar next = peek();
        if (next == QLatin1Char('(')) {
            ++m_pos;
            auto node = std::make_shared<ExprNode>();
            node->kind = ExprNode::Kind::Call;
            node->name = name;
            // An empty argument list is settled first, because parseAdditive would report the
            // closing parenthesis as an unknown character. For the same reason a comma must be
            // followed by an argument: F(1,) fails.
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                return node;
            }
            for (;;) {
                NodePtr arg = parseAdditive();
                if (!arg)
                    return nullptr;
                node->children.push_back(arg);
                const QChar sep = peek();
                if (sep == QLatin1Char(',')) {
                    ++m_pos;
                    continue;
                }
                if (sep == QLatin1Char(')')) {
                    ++m_pos;
                    return node;
                }
                fail(QStringLiteral("函数“%1”的参数后缺少“)”").arg(name));
                return nullptr;
            }
        }
        if (next == QLatin1Char('.')) {
            ++m_pos;
            const QChar f = peek();
            if (f == QLatin1Char('"')) {
                QString field;
                if (!readQuoted(&field))
                    return nullptr;
                return fieldNode(name, field);
            }
            const int fieldStart = m_pos;
            while (m_pos < m_s.size() && isIdentChar(m_s.at(m_pos)))
                ++m_pos;
            return fieldNode(name, m_s.mid(fieldStart, m_pos - fieldStart));
        }
        return variableNode(name);
    }

    QString m_s;
    int m_pos = 0;
    int m_depth = 0;
    QString m_error;
};

// Works from the leaves up, operands and arguments from left to right. The first failure ends the
// walk and its message stays in error; value counts only when the result is true.
bool evaluateNode(const ExprNode& node, EvalContext& context, QVariant* value, QString* error)
{
    switch (node.kind) {
    case ExprNode::Kind::Literal:
        *value = node.literal;
        return true;
    case ExprNode::Kind::Field:
        return context.fieldValue(node.name, node.field, value, error);
    case ExprNode::Kind::Variable:
        return context.variable(node.name, value, error);
    case ExprNode::Kind::Call: {
        QVariantList args;
        args.reserve(int(node.children.size()));
        for (const auto& child : node.children) {
            QVariant arg;
            if (!evaluateNode(*child, context, &arg, error))
                return false;
            args.append(arg);
        }
        return context.callFunction(node.name, args, value, error);
    }
    case ExprNode::Kind::Negate: {
        QVariant operand;
        if (!evaluateNode(*node.children.at(0), context, &operand, error))
            return false;
        // Whole numbers stay whole. A text that holds a number goes through toNumber below, so
        // -'5' gives -5 as a double.
        if (isIntegral(operand)) {
            *value = QVariant::fromValue<qlonglong>(-operand.toLongLong());
            return true;
        }
        double d = 0;
        if (!toNumber(operand, &d)) {
            *error = QStringLiteral("“%1”不是数字").arg(defaultText(operand));
            return false;
        }
        *value = -d;
        return true;
    }
    case ExprNode::Kind::Binary: {
        QVariant left, right;
        if (!evaluateNode(*node.children.at(0), context, &left, error) ||
            !evaluateNode(*node.children.at(1), context, &right, error))
            return false;
        // Plus adds only when both sides hold real numbers, otherwise it joins their default
        // texts: 1 + 2 is 3, but '1' + 2 is "12". This must come before toNumber, which would
        // accept the text '1' as a number.
        if (node.op == QLatin1Char('+') && !(isNumericType(left) && isNumericType(right))) {
            *value = defaultText(left) + defaultText(right);
            return true;
        }
        // Division is kept out so that 7 / 2 gives 3.5 and not 3.
        if (isIntegral(left) && isIntegral(right) && node.op != QLatin1Char('/')) {
            const qlonglong a = left.toLongLong(), b = right.toLongLong();
            *value = QVariant::fromValue<qlonglong>(node.op == QLatin1Char('+')   ? a + b
                                                    : node.op == QLatin1Char('-') ? a - b
                                                                                  : a * b);
            return true;
        }
        // Unlike plus, the other operators accept texts that hold a number: '3' * 2 gives 6.
        double a = 0, b = 0;
        if (!toNumber(left, &a)) {
            *error = QStringLiteral("“%1”不是数字").arg(defaultText(left));
            return false;
        }
        if (!toNumber(right, &b)) {
            *error = QStringLiteral("“%1”不是数字").arg(defaultText(right));
            return false;
        }
        // Floating-point division by zero raises no error of its own but yields infinity or NaN,
        // which would then be printed. Whole numbers divide here too, so one test is enough.
        if (node.op == QLatin1Char('/') && b == 0) {
            *error = QStringLiteral("除数为零");
            return false;
        }
        *value = node.op == QLatin1Char('+')   ? a + b
                 : node.op == QLatin1Char('-') ? a - b
                 : node.op == QLatin1Char('*') ? a * b
                                               : a / b;
        return true;
    }
    }
    return false;
}

// Searches operands and call arguments as well, so F(Page# + 1) reads Page#. A function or data
// set of the same name does not count.
bool nodeUsesVariable(const ExprNode& node, const QString& name)
{
    if (node.kind == ExprNode::Kind::Variable && node.name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    for (const auto& child : node.children) {
        if (nodeUsesVariable(*child, name))
            return true;
    }
    return false;
}

// The position of an expression's own format (" #n...", " #d...", " #b..."),
// outside quotes; -1 when it has none.
int inlineFormatStart(const QString& text)
{
    // A match needs a blank before the # and a letter behind it, hence the loop bounds. The blank
    // keeps Page# from being cut as a format. In <ds."qty"> #n%2.2f the result is 11, the index of
    // the #.
    QChar quote;
    for (int i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('#') && text.at(i - 1).isSpace()) {
            const QChar kind = text.at(i + 1).toLower();
            if (kind == QLatin1Char('n') || kind == QLatin1Char('d') || kind == QLatin1Char('b'))
                return i;
        }
    }
    return -1;
}

} // namespace

// Writes to out only on success, so after a failure it still holds its former expression.
bool Expression::parse(const QString& text, Expression* out, QString* error)
{
    Parser parser(text);
    QString message;
    NodePtr root = parser.parseAll(&message);
    if (!root) {
        *error = message;
        return false;
    }
    out->m_root = std::move(root);
    out->m_text = text.trimmed();
    return true;
}

// An Expression that was never parsed has no root; it answers with an error instead of reaching
// evaluateNode.
bool Expression::evaluate(EvalContext& context, QVariant* value, QString* error) const
{
    if (!m_root) {
        *error = QStringLiteral("空表达式");
        return false;
    }
    return evaluateNode(*m_root, context, value, error);
}

bool Expression::usesVariable(const QString& name) const
{
    return m_root && nodeUsesVariable(*m_root, name);
}

// Literal parts carry a default Expression without a root, so isValid tells the two kinds of parts
// apart.
bool MemoText::hasExpressions() const
{
    for (const auto& part : parts) {
        if (part.expression.isValid())
            return true;
    }
    return false;
}

bool MemoText::usesVariable(const QString& name) const
{
    for (const auto& part : parts) {
        if (part.expression.usesVariable(name))
            return true;
    }
    return false;
}

// Gathers plain characters in literal until an open delimiter, then finds its end, cuts off the
// format and parses the rest. Two expressions side by side get no empty literal between them.
// After a failure out keeps the parts finished before the bad expression.
bool parseMemoText(const QString& text, const QString& open, const QString& close, MemoText* out,
                   QString* error)
{
    out->parts.clear();
    // An empty delimiter switches expressions off and the text becomes one literal part, even when
    // it is empty. Without this exit an empty open would match at each position.
    if (open.isEmpty() || close.isEmpty()) {
        out->parts.append(TextPart{text, {}, false, {}});
        return true;
    }
    QString literal;
    int i = 0;
    while (i < text.size()) {
        if (!text.mid(i).startsWith(open)) {
            literal += text.at(i++);
            continue;
        }
        // Find the matching close delimiter, allowing nested pairs and quotes.
        int depth = 1;
        int j = i + open.size();
        // Delimiters inside quotes do not count, so [F(']')] ends at its last bracket. Quotes are
        // followed only within an expression; an apostrophe in the plain text around it means
        // nothing.
        QChar quote;
        while (j < text.size()) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++j;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                ++j;
                continue;
            }
            // Close is tested before open: when both are the same text, the next one ends the
            // expression instead of opening a nested level.
            if (text.mid(j).startsWith(close)) {
                if (--depth == 0)
                    break;
                j += close.size();
                continue;
            }
            if (text.mid(j).startsWith(open)) {
                ++depth;
                j += open.size();
                continue;
            }
            ++j;
        }
        // Reached through a missing close delimiter or through a quote that swallowed the rest of
        // the text.
        if (depth != 0) {
            *error = QStringLiteral("“%1”缺少“%2”").arg(text.mid(i), close);
            return false;
        }
        // i stands on the open delimiter and j on its close. In A[b]C they are 1 and 3, so one
        // character from index 2 is taken and reading goes on at 4.
        QString inner = text.mid(i + open.size(), j - i - open.size());
        TextPart part;
        // The format has to go before parsing, since the parser would reject it as leftover text.
        // From #n%2.2f the letter gives the kind and %2.2f the format string.
        const int formatAt = inlineFormatStart(inner);
        if (formatAt >= 0) {
            const QChar kind = inner.at(formatAt + 1).toLower();
            part.hasFormat = true;
            part.format.kind = kind == QLatin1Char('n')   ? FormatKind::Numeric
                               : kind == QLatin1Char('d') ? FormatKind::DateTime
                                                          : FormatKind::Boolean;
            part.format.formatStr = inner.mid(formatAt + 2);
            inner = inner.left(formatAt);
        }
        // Tested after the cut, so a format alone, as in [ #n%2.2f], fails too. The message takes
        // the text afresh because inner has lost its format by now.
        if (inner.trimmed().isEmpty()) {
            *error = QStringLiteral("“%1%2%3”中没有表达式")
                         .arg(open, text.mid(i + open.size(), j - i - open.size()), close);
            return false;
        }
        QString message;
        if (!Expression::parse(inner, &part.expression, &message)) {
            *error = QStringLiteral("表达式“%1”无法解析：%2").arg(inner.trimmed(), message);
            return false;
        }
        // The pending literal goes in ahead of the expression to keep the parts in text order.
        if (!literal.isEmpty()) {
            out->parts.append(TextPart{literal, {}, false, {}});
            literal.clear();
        }
        out->parts.append(part);
        i = j + close.size();
    }
    if (!literal.isEmpty())
        out->parts.append(TextPart{literal, {}, false, {}});
    return true;
}

} // namespace report
