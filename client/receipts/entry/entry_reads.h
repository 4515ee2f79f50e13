#pragma once
// What a read brings to an entry frame, each kept as one value that the
// next read replaces whole: the stored receipt an edit works on, and the
// room whose data a receipt was filled with. Kept apart in members cleared
// one by one, a path that forgot one of them would save a piece of an
// earlier read beside the new one.

#include "client/receipts/entry/receipt_grid.h"
#include "client/receipts/entry/receipt_save.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace receipts {

// A stored receipt as the frame read it to show or edit it.
struct StoredReceipt
{
    // The master row was read; an edit of a receipt not read saves nothing.
    bool read = false;
    StoredMaster master;
    QStringList lineKeys;         // every stored line, as the save deletes it
    QList<StoredLine> fixedLines; // the fixed-fee lines of a part-grid receipt
    // Rows showing a stored line the operator has not changed: selecting
    // them recalculates nothing, so that a line stored by another rule (an
    // import's undivided shared fee) stays as stored.
    QSet<int> untouchedRows;
    QStringList unmatchedLines; // grid lines whose item has no row
    QStringList duplicateLines; // items with more than one line for their row
    EntrySnapshot shown;        // the rows and boxes as the receipt was shown
};

// The room whose readings, prices, fees, area and payer the receipt holds.
struct FilledRoom
{
    // Some room's data is in the receipt: a pick, a copy or a stored receipt.
    bool filled = false;
    QString name; // that room's name as filled
};

} // namespace receipts
