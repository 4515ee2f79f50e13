// The catalogues' set-text batch against a real server: a row whose change
// the server stored is told as changed even when the read of it that
// follows cannot fill its row, so that the operator does not change it
// again.

#include "client/basedata/common/catalogue_batch.h"
#include "client/common/globals.h"
#include "client/widgets/paged_list.h"
#include "client_support/failure_box.h"
#include "client_support/session_test.h"

#include <QtTest>
#include <memory>

using widgets::TPagedListView;

class TestCatalogueBatch : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void storedChangeWhoseReadCannotFillItsRow();
};

// The rows come from the paying units' view, which adds the charge type's
// name; the read after the change comes from the table itself, without it.
void TestCatalogueBatch::storedChangeWhoseReadCannotFillItsRow()
{
    for (const char* code : {"CB1", "CB2"})
        QCOMPARE(m_session->insertNumbered(QStringLiteral("aa_company"), QStringLiteral("companyid"),
                                           QStringLiteral("2"), QStringLiteral("tablecode,name"),
                                           QStringLiteral("'%1','批量单位%1'").arg(QLatin1String(code))),
                 QString());
    widgets::PagedListOptions o;
    o.fixedColumns = {{QStringLiteral("tablecode"), QStringLiteral("编号"), 80, 0},
                      {QStringLiteral("name"), QStringLiteral("名称"), 120, 0},
                      {QStringLiteral("by_chargetype"), QStringLiteral("收费方式"), 80, 0}};
    o.fixedFieldList = QStringLiteral("*");
    o.table = QStringLiteral("v_aa_company a");
    o.order = QStringLiteral("companyid asc");
    o.hiddenFields = {{QStringLiteral("companyid"), widgets::HiddenField::Integer},
                      {QStringLiteral("tablecode"), widgets::HiddenField::Text}};
    widgets::TPagedList list(o);
    list.initListColumns();
    list.show();
    list.loadFirstPage(QStringLiteral("a.tablecode like 'CB%'"));
    QCOMPARE(list.ListView1->rowCount(), 2);
    for (int i = 0; i < 2; ++i)
        TPagedListView::setChecked(list.ListView1->row(i), true);

    testsupport::FailureBox failures;
    basedata::UpdateCatalogueRows(&list, &list,
                                  {QStringLiteral("aa_company"), QStringLiteral("companyid"),
                                   QStringLiteral("aa_company a"), QStringLiteral("companyid asc"), 2},
                                  QStringLiteral("remark='批量改'"));
    QCOMPARE(failures.text, QString());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(m_session->rows(QStringLiteral("aa_company"), QStringLiteral("remark"),
                             QStringLiteral("tablecode like 'CB%'")),
             (QList<QStringList>{{QStringLiteral("批量改")}, {QStringLiteral("批量改")}}));
    QCOMPARE(list.ListView1->checkedCount(), 2);
}

QTEST_MAIN(TestCatalogueBatch)
#include "tst_catalogue_batch.moc"
