#pragma once
// The generic reads every window calls: RunDataSetQuery brings the rows of
// a table or view into ReplyDataSet, QueryPageInfo asks for the page and
// record counts of a paged list and writes them into its status panels.
// Both show no message and write no log: a failure is their result. Both
// clear the request buffers (the save lists included) before they return.

#include <QString>
#include <QStringList>

// The panels of a list's status bar, as the paged lists show them; the
// page status takes panels 0 to 2.
class StatusPanels
{
public:
    virtual ~StatusPanels() = default;
    virtual int panelCount() const = 0;
    virtual QString panelText(int index) const = 0;
    virtual void setPanelText(int index, const QString& text) = 0;
};

// Status panels held as texts, for GUI-free logic and for tests.
class TextStatusPanels : public StatusPanels
{
public:
    explicit TextStatusPanels(int count = 5) : m_texts(count) {}
    int panelCount() const override { return m_texts.size(); }
    QString panelText(int index) const override { return m_texts.value(index); }
    void setPanelText(int index, const QString& text) override
    {
        if (index >= 0 && index < m_texts.size())
            m_texts[index] = text;
    }

private:
    QVector<QString> m_texts;
};

// The six strings of a read request: mode, table (with alias), fields,
// order, page and where, the integers as "%i" text.
QStringList DataSetRequest(int mode, const QString& table, const QString& fields, const QString& order,
                           int page, const QString& where);

// Mode 0 all matching rows, 1 one page of them. True when ReplyDataSet
// holds the opened rows on their first row; false (ReplyDataSet null) when
// the request, the call or the reply failed.
bool RunDataSetQuery(int mode, const QString& table, const QString& fields, const QString& order, int page,
                     const QString& where);

// Asks AA_GetRowsPages for the page and record counts of the same request
// (callers pass mode 2 and fields "*") and writes panel 0 "总记录：" with the
// record count, panel 1 "总页数：" with the page count and panel 2 "当前页："
// with the page (or 0 when either count is 0). On a failure panel 1 reads
// "总页数：0" and panel 2 "当前页：0" and panel 0 keeps its text. Returns the
// page count, 0 after a failure unless the page count had been read.
int QueryPageInfo(int mode, const QString& table, const QString& fields, const QString& order, int page,
                  const QString& where, StatusPanels& statusBar);
