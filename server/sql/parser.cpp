/*
 * Turns a fragment's tokens into a Node tree for a condition, or into plain lists for fields,
 * order, names, values and set items. The functions at the foot put a Parser on the text, which
 * tokenises it at once, and they refuse anything left over after the last element. Conditions
 * descend from orExpr through andExpr and predicate to value and function, while parentheses and
 * exists lead back to orExpr. The token ahead decides which rule applies, and the position only
 * moves forward. Names are checked here for shape and keywords, not for whether such a column or
 * table exists.
 */
#include "server/sql/parser.h"

#include "server/sql/gateway.h"
#include "server/sql/lexer.h"

#include <QSet>

namespace sql::detail {

// Compares in lower case, so the entries of the set must be lower case too. A word listed here can
// no longer serve as a column or alias name in a fragment: a bare year is refused as a column,
// though year(...) still works because value() recognises functions before it reads names.
bool isReservedWord(const QString& word)
{
    static const QSet<QString> words{
        "select",  "from",     "where",   "and",     "or",       "not",     "like",  "between", "is",
        "null",    "exists",   "top",     "asc",     "desc",     "union",   "all",   "in",      "case",
        "when",    "then",     "else",    "end",     "cast",     "as",      "join",  "on",      "order",
        "by",      "group",    "having",  "insert",  "update",   "delete",  "drop",  "exec",    "execute",
        "declare", "set",      "into",    "values",  "escape",   "create",  "alter", "grant",   "truncate",
        "with",    "distinct", "left",    "right",   "inner",    "outer",   "cross", "full",    "offset",
        "limit",   "collate",  "convert", "getdate", "datediff", "dateadd", "year",  "month"};
    return words.contains(word.toLower());
}

namespace {

// A cursor over the tokens of one text together with the grammar rules. When refuse() throws, the
// position and depth stay where they were, so a Parser is used for one text and then dropped.
class Parser
{
public:
    explicit Parser(const QString& text) : m_tokens(tokenize(text)) {}

    // Reports the token not yet consumed, so a rule that wants to name the offending token has to
    // call this before next().
    [[noreturn]] void refuse(const QString& what) const
    {
        const Token& t = peek();
        // A text value may be a secret (the gateway password of the SMS
        // settings): the log names where the fragment went wrong, never what
        // a value holds.
        const QString shown = t.kind == TokenKind::String ? QStringLiteral("<text>") : t.text.left(40);
        throw FragmentError(QStringLiteral("查询条件不合法！"),
                            QStringLiteral("%1 at %2 ('%3')").arg(what, QString::number(t.pos), shown));
    }

    // Looking past the end yields the End token, so rules can look ahead without checking how many
    // tokens remain.
    const Token& peek(int ahead = 0) const
    {
        const int i = qMin(m_at + ahead, int(m_tokens.size()) - 1);
        return m_tokens.at(i);
    }
    // Stays on End once it is reached, so m_at remains a valid index however often this is called.
    const Token& next() { return m_tokens.at(m_at < m_tokens.size() - 1 ? m_at++ : m_at); }
    bool atEnd() const { return peek().kind == TokenKind::End; }

    bool acceptSymbol(const char* s)
    {
        if (!peek().is(s))
            return false;
        next();
        return true;
    }
    bool acceptWord(const char* w)
    {
        if (!peek().isWord(w))
            return false;
        next();
        return true;
    }
    void expectSymbol(const char* s)
    {
        if (!acceptSymbol(s))
            refuse(QStringLiteral("expected '%1'").arg(QLatin1String(s)));
    }
    void expectWord(const char* w)
    {
        if (!acceptWord(w))
            refuse(QStringLiteral("expected '%1'").arg(QLatin1String(w)));
    }
    void expectEnd()
    {
        if (!atEnd())
            refuse(QStringLiteral("unexpected text"));
    }

    // A column or alias name: an identifier that is not a keyword.
    QString name()
    {
        const Token& t = peek();
        if (t.kind != TokenKind::Identifier || isReservedWord(t.text))
            refuse(QStringLiteral("expected a name"));
        next();
        return t.text;
    }

    // The first name is taken as the column and becomes the qualifier only when a dot follows:
    // a.adrname gives qualifier a and name adrname. A third part is left unread, and the rule that
    // continues from there refuses it.
    ColumnRef columnRef()
    {
        ColumnRef ref;
        ref.name = name();
        if (acceptSymbol(".")) {
            ref.qualifier = ref.name;
            ref.name = name();
        }
        return ref;
    }

    // [+|-] number, a string or NULL.
    std::optional<Literal> literal()
    {
        const Token& t = peek();
        if (t.kind == TokenKind::String) {
            next();
            return Literal{Literal::Kind::String, t.text};
        }
        if (t.isWord("null")) {
            next();
            return Literal{Literal::Kind::Null, QString()};
        }
        QString sign;
        // A sign is consumed only with a number right behind it, so -5 becomes the text "-5" while
        // a lone minus stays in place for the caller to refuse.
        if ((t.is("-") || t.is("+")) && peek(1).kind == TokenKind::Number) {
            sign = t.text;
            next();
        }
        if (peek().kind == TokenKind::Number)
            return Literal{Literal::Kind::Number, sign + next().text};
        // Nothing has been consumed at this point, which lets value() and parseSetItems() try a
        // literal first and then read the same token as a name.
        return std::nullopt;
    }

    // Parentheses, functions and exists share this one counter, which bounds the recursion: 32
    // open levels pass and the 33rd is refused. Long chains of "and" or "or" are read in a loop
    // and do not count.
    void enter()
    {
        if (++m_depth > MaxDepth)
            refuse(QStringLiteral("nesting deeper than %1").arg(MaxDepth));
    }
    void leave() { --m_depth; }

    // Counts the items of comma lists only; the 201st is refused. The terms of a condition have no
    // such cap, since a condition may name thousands of rooms.
    void countItem(int& count)
    {
        if (++count > MaxListItems)
            refuse(QStringLiteral("more than %1 items in a list").arg(MaxListItems));
    }

    // --- conditions ---------------------------------------------------

    NodePtr orExpr()
    {
        // "and" binds tighter because each operand of "or" is a whole andExpr: a=1 or b=2 and c=3
        // gives Or(a=1, And(b=2, c=3)). Chains stay flat, so three terms joined by "or" make one
        // node with three args, and a single term comes back without a wrapper.
        NodePtr left = andExpr();
        if (!peek().isWord("or"))
            return left;
        auto node = makeNode(Node::Kind::Or);
        node->args.push_back(std::move(left));
        while (acceptWord("or"))
            node->args.push_back(andExpr());
        return node;
    }

    NodePtr andExpr()
    {
        NodePtr left = predicate();
        if (!peek().isWord("and"))
            return left;
        auto node = makeNode(Node::Kind::And);
        node->args.push_back(std::move(left));
        while (acceptWord("and"))
            node->args.push_back(predicate());
        return node;
    }

    // Reads one condition that holds no "and" or "or" of its own, except inside parentheses,
    // exists or between. In every comparison args[0] is the left side and the right-hand values
    // follow in the order written.
    NodePtr predicate()
    {
        if (peek().isWord("exists"))
            return exists();
        if (peek().is("(")) {
            // Parentheses group conditions, not values: in (a)=1 the inner orExpr reads a, finds
            // no comparison before the closing parenthesis and refuses. Grouping leaves no node of
            // its own, as the shape of the tree already carries it.
            enter();
            next();
            NodePtr inner = orExpr();
            expectSymbol(")");
            leave();
            return inner;
        }
        if (peek().isWord("not"))
            refuse(QStringLiteral("NOT is outside the grammar"));

        NodePtr left = value();
        const Token& t = peek();
        if (t.is("=") || t.is("<>") || t.is("<") || t.is(">") || t.is("<=") || t.is(">=")) {
            auto node = makeNode(Node::Kind::Compare);
            node->op = next().text;
            node->args.push_back(std::move(left));
            node->args.push_back(value());
            return node;
        }
        if (acceptWord("like")) {
            auto node = makeNode(Node::Kind::Like);
            node->args.push_back(std::move(left));
            // The pattern has to be a string literal; a column, a number or a function call is
            // refused here.
            if (peek().kind != TokenKind::String)
                refuse(QStringLiteral("LIKE needs a quoted pattern"));
            node->args.push_back(value());
            return node;
        }
        if (acceptWord("between")) {
            auto node = makeNode(Node::Kind::Between);
            node->args.push_back(std::move(left));
            node->args.push_back(value());
            // This "and" belongs to between and is consumed before andExpr can see it. In a
            // between 1 and 5 and b=2 the first one separates the bounds and the second joins the
            // two predicates.
            expectWord("and");
            node->args.push_back(value());
            return node;
        }
        if (acceptWord("is")) {
            auto node = makeNode(Node::Kind::IsNull);
            node->negated = acceptWord("not");
            expectWord("null");
            node->args.push_back(std::move(left));
            return node;
        }
        refuse(QStringLiteral("expected a comparison"));
    }

    // exists(select 1 from <table> <alias> where <condition>)
    NodePtr exists()
    {
        auto node = makeNode(Node::Kind::Exists);
        next();
        enter();
        expectSymbol("(");
        expectWord("select");
        if (peek().kind != TokenKind::Number || peek().text != QLatin1String("1"))
            refuse(QStringLiteral("sub-query must select 1"));
        next();
        expectWord("from");
        if (peek().kind != TokenKind::Identifier)
            refuse(QStringLiteral("expected a table"));
        // The table name is taken as written, without the keyword check that name() makes.
        node->table = next().text;
        // The alias is mandatory: in "from t where ..." name() meets the keyword "where" and
        // refuses.
        node->alias = name();
        expectWord("where");
        node->args.push_back(orExpr());
        expectSymbol(")");
        leave();
        return node;
    }

    NodePtr value()
    {
        const Token& t = peek();
        // Literals come first so that null is read as a value, not as a name. The reference t
        // still points at the first token after literal() has moved on, so the node gets the
        // position of the sign in -5.
        if (auto lit = literal()) {
            auto node = makeNode(Node::Kind::Literal, t.pos);
            node->literal = *lit;
            return node;
        }
        if (t.kind != TokenKind::Identifier)
            refuse(QStringLiteral("expected a value"));
        // An identifier with a parenthesis behind it is a function. This has to be decided before
        // columnRef(), which refuses the function names as keywords.
        if (peek(1).is("("))
            return function();
        auto node = makeNode(Node::Kind::Column);
        const ColumnRef ref = columnRef();
        node->qualifier = ref.qualifier;
        node->name = ref.name;
        return node;
    }

    // Folds the spellings into one of two results, "year" or "d", so later code compares with
    // those alone. yearOnly is set for dateadd, which therefore refuses days; datediff takes both.
    QString datePart(bool yearOnly)
    {
        const Token& t = peek();
        if (t.kind != TokenKind::Identifier)
            refuse(QStringLiteral("expected a date part"));
        const QString p = t.text.toLower();
        QString part;
        if (p == QLatin1String("year") || p == QLatin1String("yy") || p == QLatin1String("yyyy"))
            part = QStringLiteral("year");
        else if (!yearOnly &&
                 (p == QLatin1String("d") || p == QLatin1String("dd") || p == QLatin1String("day")))
            part = QStringLiteral("d");
        else
            refuse(QStringLiteral("date part outside the grammar"));
        next();
        return part;
    }

    // Arguments are read through value(), so calls can nest: year(dateadd(year,1,getdate())) uses
    // three levels of depth. The name is lowered once, and the node carries that form whatever
    // case the client wrote. A name without a branch below is refused.
    NodePtr function()
    {
        auto node = makeNode(Node::Kind::Function);
        node->name = next().text.toLower();
        enter();
        expectSymbol("(");
        const QString& f = node->name;
        if (f == QLatin1String("getdate")) {
            // no arguments
        } else if (f == QLatin1String("year") || f == QLatin1String("month")) {
            node->args.push_back(value());
        } else if (f == QLatin1String("datediff") || f == QLatin1String("dateadd")) {
            node->datePart = datePart(f == QLatin1String("dateadd"));
            expectSymbol(",");
            node->args.push_back(value());
            expectSymbol(",");
            node->args.push_back(value());
        } else if (f == QLatin1String("convert")) {
            if (!peek().isWord("nvarchar") && !peek().isWord("varchar"))
                refuse(QStringLiteral("convert only to nvarchar"));
            next();
            if (acceptSymbol("(")) {
                // A sign is a token of its own, so a width of -1 fails the Number test before its
                // range is looked at. The width may be left out altogether, and node->width then
                // keeps its default.
                const auto w =
                    peek().kind == TokenKind::Number ? parseWholeNumber(peek().text) : std::nullopt;
                if (!w || *w < 1 || *w > 4000)
                    refuse(QStringLiteral("bad nvarchar width"));
                node->width = int(*w);
                next();
                expectSymbol(")");
            }
            expectSymbol(",");
            node->args.push_back(value());
            expectSymbol(",");
            const auto style =
                peek().kind == TokenKind::Number ? parseWholeNumber(peek().text) : std::nullopt;
            if (!style || (*style != 23 && *style != 20))
                refuse(QStringLiteral("convert style other than 23 or 20"));
            node->style = int(*style);
            next();
        } else {
            refuse(QStringLiteral("function '%1' outside the grammar").arg(f));
        }
        expectSymbol(")");
        leave();
        return node;
    }

    // Without pos the node takes the position of the next unread token: the operator for a
    // comparison, the name for a function. Rules that have already consumed the token they want to
    // point at pass pos themselves.
    NodePtr makeNode(Node::Kind kind, int pos = -1)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->pos = pos >= 0 ? pos : peek().pos;
        return n;
    }

private:
    // Filled by the constructor and not changed afterwards, which keeps the references handed out
    // by peek() and next() valid while the cursor moves.
    QVector<Token> m_tokens;
    int m_at = 0;
    int m_depth = 0;
};

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Reads "item, item, ..." to the end of the text: every list element the
// client sends has this form, with the same cap on the number of items.
template <typename ReadItem> void readCommaList(Parser& p, ReadItem readItem)
{
    // At least one item is read, so a trailing comma in "a,b," sends readItem to the End token,
    // where it refuses. Callers that allow an empty list return before they get here.
    int count = 0;
    do {
        p.countItem(count);
        readItem();
    } while (p.acceptSymbol(","));
    p.expectEnd();
}

} // namespace

// Takes "aa_adr a" or "aa_adr"; without a second word the alias keeps its default. A dotted name
// is refused, because the dot stands where only an alias may follow.
TableElement parseTableElement(const QString& text)
{
    Parser p(text);
    TableElement e;
    if (p.peek().kind != TokenKind::Identifier)
        p.refuse(QStringLiteral("expected a table"));
    e.table = p.next().text;
    if (!p.atEnd())
        e.alias = p.name();
    p.expectEnd();
    return e;
}

// Reads an optional "top N", then either a lone * or a list of columns. "top 10 a,b.c" gives top
// 10 and two columns, while "*,a" and "a.*" are refused. Unlike the other lists an empty text is
// an error.
FieldList parseFieldList(const QString& text)
{
    Parser p(text);
    FieldList list;
    if (p.peek().isWord("top")) {
        p.next();
        const auto n = p.peek().kind == TokenKind::Number ? parseWholeNumber(p.peek().text) : std::nullopt;
        if (!n || *n < 0)
            p.refuse(QStringLiteral("top needs a whole number"));
        list.top = *n;
        p.next();
    }
    if (p.acceptSymbol("*")) {
        list.star = true;
        p.expectEnd();
        return list;
    }
    readCommaList(p, [&] { list.columns << p.columnRef(); });
    return list;
}

QVector<OrderItem> parseOrderList(const QString& text)
{
    QVector<OrderItem> items;
    if (blank(text))
        return items;
    Parser p(text);
    readCommaList(p, [&] {
        OrderItem item;
        item.column = p.columnRef();
        // Ascending is the default, so "asc" is consumed merely to get past it and leaves no mark
        // on the item.
        if (p.acceptWord("desc"))
            item.descending = true;
        else
            p.acceptWord("asc");
        items << item;
    });
    return items;
}

// Names are bare here: in "a.b" the dot is neither a comma nor the end, so the list is refused.
QStringList parseNameList(const QString& text)
{
    QStringList names;
    if (blank(text))
        return names;
    Parser p(text);
    readCommaList(p, [&] { names << p.name(); });
    return names;
}

// Order and count of the values are kept as written, signs and nulls included: 'x',-5,null gives
// three literals. Matching them to columns is left to the caller.
QVector<Literal> parseLiteralList(const QString& text)
{
    QVector<Literal> values;
    if (blank(text))
        return values;
    Parser p(text);
    readCommaList(p, [&] {
        const auto lit = p.literal();
        if (!lit)
            p.refuse(QStringLiteral("value lists hold literals only"));
        values << *lit;
    });
    return values;
}

QVector<SetItem> parseSetItems(const QString& text)
{
    QVector<SetItem> items;
    if (blank(text))
        return items;
    Parser p(text);
    readCommaList(p, [&] {
        SetItem item;
        item.pos = p.peek().pos;
        item.column = p.name();
        p.expectSymbol("=");
        // Trying the literal first means col=null is an assignment of NULL, not a reference to a
        // column.
        if (const auto lit = p.literal()) {
            item.literal = *lit;
        } else if (p.peek().kind == TokenKind::Identifier) {
            // The one arithmetic the client sends: a counter, "viewcnt=viewcnt+1".
            const QString same = p.name();
            // For viewcnt=viewcnt+1 the second name must repeat the first, ignoring case; then +
            // and the whole number 1 are read, giving increment with step 1. Both a=b+1 and a=a-1
            // are refused.
            if (same.compare(item.column, Qt::CaseInsensitive) != 0)
                p.refuse(QStringLiteral("arithmetic only on the assigned column"));
            p.expectSymbol("+");
            const auto step = p.literal();
            const auto n =
                step && step->kind == Literal::Kind::Number ? parseWholeNumber(step->text) : std::nullopt;
            if (!n)
                p.refuse(QStringLiteral("increment needs a whole number"));
            item.increment = true;
            item.step = *n;
        } else {
            p.refuse(QStringLiteral("set lists hold literals only"));
        }
        items << item;
    });
    return items;
}

// Returns null when the text holds no tokens, which callers must tell apart from a tree. One
// leading "and" is dropped, so " and a=1" parses like "a=1", but an "and" with nothing behind it
// is refused because a predicate has to follow.
NodePtr parseCondition(const QString& text)
{
    Parser p(text);
    if (p.atEnd())
        return nullptr;
    p.acceptWord("and");
    NodePtr root = p.orExpr();
    p.expectEnd();
    return root;
}

} // namespace sql::detail
