/*
 * Plain process-wide variables, both 0 until other code assigns them.
 */
#include "client/receipts/receipt_globals.h"

int CopyBillId = 0;
int SelBillType = 0;
