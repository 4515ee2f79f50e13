#pragma once
// The modal window "修改单据" in which one stored bill is corrected: it
// hosts the entry frame of the bill in edit mode, filling the whole window,
// and is built at its first showing. The creator sets BillId, runs it and
// reads Saved (1 after a save the server accepted) when it returns; the
// frame closes the window after such a save.

#include <QDialog>

namespace receipts {
class BillEntryCore;
}

class BillEditDialog : public QDialog
{
    Q_OBJECT
public:
    int BillId = 0;
    int Saved = 0;

    // Creates the frame and loads the bill (once, at the first showing).
    virtual void FormShow() = 0;

protected:
    BillEditDialog(const QString& name, QWidget* owner);
    // Puts `frame` into the window and shows it.
    void hostFrame(QWidget* frame);
    // A bill that could not be read (`why` for the error log) is never shown
    // as an empty form to save over the stored one: the operator is told
    // and the window closes. `gone`: the read found no such bill (deleted
    // since the list that opened it was read), and says so.
    void closeUnreadBill(const QString& why, bool gone = false);
    // The frame's Saved; 0 before there is a frame.
    virtual int frameSaved() const = 0;
    // The frame's core; null before there is a frame.
    virtual receipts::BillEntryCore* frameCore() const = 0;

    // Every way out (the frame's 取消 and save, the close box, Esc): a save
    // still without its answer goes to the client, and the operator is told.
    void done(int result) override;
};
