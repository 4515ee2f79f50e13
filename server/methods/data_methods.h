#pragma once
// The methods of the category tree, notices, the staff editor's save and
// the layout replacement, the reports and the master-data import (one file each).

#include "server/methods/call.h"

namespace server::methods {

QJsonObject goodsTree(Call& call);  // goods_tree.cpp: AA_Tree1
QJsonObject bigField(Call& call);   // callboard.cpp: AA_BigFld
QJsonObject saveStaff(Call& call);  // staff_save.cpp: AA_MutliTB with control "0" or "1"
// layout_save.cpp: AA_MutliTB, a staff save or (control "2") a column layout replaced whole
QJsonObject saveSeveralTables(Call& call);
QJsonObject reportRows(Call& call); // report_rows.cpp: RE_AllReport
QJsonObject importRow(Call& call);  // import_rows.cpp: AA_InputData

} // namespace server::methods
