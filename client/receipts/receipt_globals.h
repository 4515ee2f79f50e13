#pragma once
// The hand-over from the receipt lists to receipt entry: the receipt chosen
// for 复制单据 and the layout (billtype) of the receipt row selected last.

extern int CopyBillId;  // saleid of the receipt to copy
extern int SelBillType; // 0 part grid, 1 all fees
