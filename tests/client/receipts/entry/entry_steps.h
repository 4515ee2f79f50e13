#pragma once
// What an operator does in an entry frame, for the tests that drive either
// frame against a real server.

#include "client/common/globals.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client_support/session_test.h"

#include <QComboBox>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace testsupport {

// The receipt-entry window of the test (opened on first use and kept) with
// a new receipt started in its part-grid frame.
inline ReceiptEntryFrame* newReceipt(std::unique_ptr<TForm_SS_Sale>& form)
{
    if (!form) {
        form = std::make_unique<TForm_SS_Sale>();
        form->resize(1000, 700);
        form->show();
    }
    ReceiptEntryFrame* frame = form->ShowDetailFrame;
    frame->BitBtn4Click(); // 新单
    return frame;
}

// `form`'s frame of the layout `allFees`, switched to when another is shown,
// with a new receipt started; null when the switch did not bring it up.
inline ReceiptEntryFrame* newReceiptIn(TForm_SS_Sale& form, bool allFees)
{
    if (ListSample != allFees)
        form.SpeedButton1Click();
    ReceiptEntryFrame* frame = form.shownFrame();
    if (frame->feesInGrid() != allFees)
        return nullptr;
    frame->BitBtn4Click();
    return frame;
}

// The account-set settings the entry frames read, as the main window's load
// leaves them: the amount formula, two decimals, the shared items divided
// by the users, the meter rate applied, no print after a save, no messages.
inline void useEntrySettings()
{
    SaleAmountFormula = QStringLiteral("实用*单价");
    AmtPoint = 2;
    ShareDf = ShareSf = ShareDtf = true;
    DRate = true;
    DefaultPrint = false;
    SmsSendType = 0;
}

// What every test of the entry frames against a real server holds: the
// session with the entry settings, the message boxes of each case and the
// entry window (opened by the test, or on first use by newReceipt).
class EntryBench : public SessionTest
{
protected:
    // False, with the running case failed, when the server did not come up.
    bool startBench()
    {
        if (!startSession())
            return false;
        useEntrySettings();
        return true;
    }
    void stopBench()
    {
        m_form.reset();
        SessionTest::cleanupTestCase();
    }
    // The stored lines of the receipt `saleId`.
    int lineCount(int saleId)
    {
        return m_session->rows("ss_saledetail", "saledetailid", QStringLiteral("saleid=%1").arg(saleId))
            .size();
    }

    std::unique_ptr<TForm_SS_Sale> m_form;
};

// Types into the room box and picks the first room the list offers.
inline void pickRoom(ReceiptEntryFrame* frame, const QString& typed)
{
    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, typed);
    QVERIFY(frame->AdrDB->isVisible());
    QTest::keyClick(frame->BoxAdr, Qt::Key_Return); // searches the text typed first
    QVERIFY(frame->AdrDB->rowCount() >= 1);
    QVERIFY(!frame->AdrDB->isVisible());
}

// What the grid reports when the operator finishes typing into a cell.
inline void setCell(ReceiptEntryFrame* frame, int row, const QString& column, const QString& text)
{
    frame->StringGrid1->item(row - 1, frame->layout().column(column))->setText(text);
}

inline QString cell(ReceiptEntryFrame* frame, int row, const QString& column)
{
    return frame->grid().cell(frame->layout().column(column), row);
}

// The captions of the fee rows the grid shows, top to bottom.
inline QStringList shownItems(ReceiptEntryFrame* frame)
{
    QStringList shown;
    for (int r = 1; r < frame->GridRowCount; ++r)
        if (frame->grid().rowShown(r))
            shown << frame->grid().cell(0, r);
    return shown;
}

// Runs `step` with the session's server stopped, then starts it again and
// logs in; `told` takes what the operator was told meanwhile.
inline void whileServerDown(ClientSession& session, CaseMessages& messages, const std::function<void()>& step,
                            QStringList* told)
{
    session.server().stop();
    step();
    *told = messages->texts();
    QVERIFY(session.server().start());
    QVERIFY(session.loginAsAdministrator());
    messages->clear();
}

} // namespace testsupport
