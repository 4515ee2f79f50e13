#pragma once
// The two batch commands every catalogue window has, written once: 删除 of
// the ticked rows (or the selected one) and a set text applied to them
// ("标记已退房", "更新服务类别", ...). One server call per row through the
// batch runner; the failures are listed together at the end.

#include "client/basedata/common/record_requests.h"

#include <QString>

class QWidget;

namespace widgets {
class TPagedList;
}

namespace basedata {

// 删除: nothing to work on asks nothing; otherwise "是否确定删除？", then
// AA_Delete1 per row from the last up. A refused row keeps its place and
// shows the server's reason; the first row left becomes the current one.
void DeleteCatalogueRows(widgets::TPagedList* list, QWidget* owner, const CatalogueTable& where);

// AA_Update1 of `setText` per row, top down, each changed row read back from
// the source; the server's reason is not shown: a refused row is named as
// "修改失败！". A row the server changed counts as changed even when its
// read-back fails (it keeps its old texts). "修改成功！" when no row failed.
// No question is asked.
void UpdateCatalogueRows(widgets::TPagedList* list, QWidget* owner, const CatalogueTable& where,
                         const QString& setText);

} // namespace basedata
