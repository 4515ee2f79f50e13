/*
 * Cuts a fragment into tokens in one left-to-right pass. The first character of a token picks its
 * branch: string, identifier, number, then operator. That order matters, because the N of N'..'
 * could also start an identifier and a dot may begin a number. Each branch checks its own limits
 * and moves i past what it took, and the token is appended at the foot of the loop. A refusal
 * throws, so the caller gets the complete list or nothing.
 */
#include "server/sql/lexer.h"

#include "server/sql/gateway.h"

namespace sql::detail {

namespace {

[[noreturn]] void refuse(const QString& detail, int pos)
{
    throw FragmentError(QStringLiteral("查询条件不合法！"),
                        QStringLiteral("%1 at %2").arg(detail, QString::number(pos)));
}

// ASCII ranges rather than QChar::isLetter: a Chinese or accented letter is accepted inside quotes
// only, and elsewhere ends in the refusal for characters outside the grammar.
bool isIdentStart(QChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isIdentPart(QChar c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}
bool isDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

} // namespace

QVector<Token> tokenize(const QString& text)
{
    // The limit counts UTF-8 bytes, where a common Chinese character takes three, while token
    // positions count QChars.
    if (text.toUtf8().size() > MaxFragmentBytes)
        refuse(QStringLiteral("fragment longer than %1 bytes").arg(MaxFragmentBytes), 0);

    QVector<Token> tokens;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        // N'..' is a national string in the client's dialect: the prefix
        // changes nothing here, every text is Unicode.
        const bool national = (c == 'N' || c == 'n') && i + 1 < n && text.at(i + 1) == '\'';
        if (c == '\'' || national) {
            int j = national ? i + 2 : i + 1;
            QString value = QLatin1String(""); // '' is an empty text, never a null one
            for (;;) {
                if (j >= n)
                    refuse(QStringLiteral("unterminated string"), i);
                const QChar d = text.at(j);
                if (d == QChar(0))
                    refuse(QStringLiteral("NUL character in a string"), j);
                if (d == '\'') {
                    // A doubled quote stands for one quote of the content, so 'it''s' gives it's
                    // and '''' gives a single quote. A quote not followed by another closes the
                    // string.
                    if (j + 1 < n && text.at(j + 1) == '\'') {
                        value += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += d;
                ++j;
            }
            t.kind = TokenKind::String;
            t.text = value;
            i = j;
        } else if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentPart(text.at(j)))
                ++j;
            if (j - i > 128)
                refuse(QStringLiteral("identifier too long"), i);
            t.kind = TokenKind::Identifier;
            t.text = text.mid(i, j - i);
            i = j;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text.at(i + 1)))) {
            int j = i;
            while (j < n && isDigit(text.at(j)))
                ++j;
            if (j < n && text.at(j) == '.') {
                ++j;
                while (j < n && isDigit(text.at(j)))
                    ++j;
            }
            // The exponent is taken only if a digit follows the e and its optional sign: 1e-5 is
            // one number, but for 1e j stays on the e and the next check refuses it.
            if (j < n && (text.at(j) == 'e' || text.at(j) == 'E')) {
                int k = j + 1;
                if (k < n && (text.at(k) == '+' || text.at(k) == '-'))
                    ++k;
                if (k < n && isDigit(text.at(k))) {
                    while (k < n && isDigit(text.at(k)))
                        ++k;
                    j = k;
                }
            }
            // Without this check 12abc would become the number 12 and the identifier abc, and
            // 1.2.3 would become two numbers.
            if (j < n && (isIdentPart(text.at(j)) || text.at(j) == '.'))
                refuse(QStringLiteral("malformed number"), i);
            if (j - i > 64)
                refuse(QStringLiteral("number too long"), i);
            t.kind = TokenKind::Number;
            t.text = text.mid(i, j - i);
            i = j;
        } else {
            // Pairs are tried before single characters, otherwise <= would come out as < and = and
            // the parser would see two operators.
            static const QString two[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
            bool matched = false;
            for (const QString& s : two) {
                if (text.mid(i, 2) == s) {
                    t.kind = TokenKind::Symbol;
                    t.text = s;
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // "-" is only a sign here; "--" would start a comment.
                if (c == '-' && i + 1 < n && text.at(i + 1) == '-')
                    refuse(QStringLiteral("comment"), i);
                if (!QStringLiteral("(),.=<>+-*").contains(c))
                    refuse(QStringLiteral("character '%1' outside the grammar").arg(c), i);
                t.kind = TokenKind::Symbol;
                t.text = c;
                ++i;
            }
        }
        tokens << t;
    }
    // The End token is added even for an empty text, so the parser can count on at least one
    // token.
    Token end;
    end.pos = n;
    tokens << end;
    return tokens;
}

} // namespace sql::detail
