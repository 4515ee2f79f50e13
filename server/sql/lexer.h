#pragma once
// Tokens of a client fragment. The lexer knows only what the client's
// fragments contain: identifiers, numbers, quoted strings and a handful of
// operators. Everything else (statement separators, comments, bracketed or
// double-quoted identifiers, variables) ends the fragment with a refusal.

#include <QString>
#include <QVector>

namespace sql::detail {

enum class TokenKind
{
    Identifier,
    Number,
    String,
    Symbol, // ( ) , . = <> < > <= >= + - *
    End,
};

struct Token
{
    TokenKind kind = TokenKind::End;
    QString text; // identifier as written, number text, string contents (quotes undone), symbol
    int pos = 0;
    bool is(const char* symbol) const { return kind == TokenKind::Symbol && text == QLatin1String(symbol); }
    bool isWord(const char* word) const
    {
        return kind == TokenKind::Identifier && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
};

// Large enough for a condition naming every room of a big estate
// (" and (adrname='A栋101' or ...)" for 10,000 rooms is about 300 KB).
inline constexpr int MaxFragmentBytes = 2 * 1024 * 1024;
inline constexpr int MaxDepth = 32;
inline constexpr int MaxListItems = 200;

// Throws FragmentError("查询条件不合法！", ...) on anything outside the
// token set and on fragments longer than 2 MB. The last token is End.
QVector<Token> tokenize(const QString& text);

} // namespace sql::detail
