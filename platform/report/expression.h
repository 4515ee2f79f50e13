#pragma once
// The expressions a memo view holds between its delimiters:
//   [frxDBDataset1."billcode"]            a field of a data set
//   [AmtToCN(<frxDBDataset1."totalamt">)] a registered function
//   [<frxDBDataset2."qty"> * 2]            arithmetic, '+' also joins texts
//   [Page#] [TotalPages#] [Line#] [Date]   values of the running report
//   [<frxDBDataset1."totalamt"> #n%2.2f]   a display format of its own
// An expression is parsed once when the template loads and evaluated for
// every band it is printed in.

#include "platform/report/display_format.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace report {

// What an expression can read while it is evaluated. Each call answers
// false with a message when the name is unknown.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual bool fieldValue(const QString& dataSet, const QString& field, QVariant* out, QString* error) = 0;
    virtual bool callFunction(const QString& name, const QVariantList& args, QVariant* out,
                              QString* error) = 0;
    virtual bool variable(const QString& name, QVariant* out, QString* error) = 0;
};

struct ExprNode;

class Expression
{
public:
    Expression() = default;
    // False with a message when the text is not an expression.
    static bool parse(const QString& text, Expression* out, QString* error);

    bool isValid() const { return m_root != nullptr; }
    QString text() const { return m_text; }
    // False with a message when a name is unknown or a value does not fit its operator.
    bool evaluate(EvalContext& context, QVariant* value, QString* error) const;
    // Whether the expression reads the variable (compared without regard to case).
    bool usesVariable(const QString& name) const;

private:
    std::shared_ptr<const ExprNode> m_root;
    QString m_text;
};

// A memo's text taken apart: literal texts and expressions.
struct TextPart
{
    QString literal;
    Expression expression; // valid for an expression part
    bool hasFormat = false;
    DisplayFormat format; // the expression's own format ("#n%2.2f")
};

struct MemoText
{
    QVector<TextPart> parts;
    bool hasExpressions() const;
    bool usesVariable(const QString& name) const;
};

// Splits a text at the delimiters (normally "[" and "]"); an expression may
// hold nested brackets and quoted texts. False with a message for an
// unclosed or unreadable expression.
bool parseMemoText(const QString& text, const QString& open, const QString& close, MemoText* out,
                   QString* error);

} // namespace report
