#pragma once
// Column layouts: which data columns a list or entry grid shows, under which
// caption, how wide, in which order and alignment. A grid's layout comes from
// the account set's server table xt_lvcfg when that holds shown rows for the
// grid name, else from this workstation's factory rows in config.db
// (g_config, through ShareDM1->ConfigQuery1).
//
// The readers show no message. A failed server read is not answered from
// the local rows: the caller gets no columns, so that a list never shows
// a layout the office has replaced.

#include <QString>
#include <QVector>

// One shown column of a list window.
struct TListColumnCfg
{
    QString colname;    // the field the column shows; cells are read by this name
    QString colcaption; // header caption
    qint32 colwidth = 0;  // pixels, above 0
    qint32 alignment = 0; // 0 left-justified, anything else right-justified
};

// What a list builds from its layout: the columns in display order, and the
// field list its page query sends (the hidden key fields, then ",colname"
// for every column).
struct ListColumnLayout
{
    QString fieldList;
    QVector<TListColumnCfg> columns;
};

// The shown columns (width above 0) of `gridName` in ascending colno; rows
// whose colname is "colno" are skipped. False when the server read failed:
// then `layout` holds no columns and fieldList is `keyFields` alone.
// A failing local query raises dataset::DataSetError.
bool ReadListColumns(const QString& gridName, const QString& keyFields, ListColumnLayout* layout);

// One layout row with the fields the editors and entry frames read.
struct ColumnLayoutRow
{
    QString colname;
    QString colcaption;
    qint32 colwidth = 0;
    qint32 alignment = 0;
    qint32 colno = 0;
    QString defaultcaption;
};

// Every row of `gridName`, hidden ones included, in ascending colno with ties
// by key (lvcfgid on the server, recid locally): the server rows when there
// are any, else the local rows. False when the server read failed (rows empty).
bool ReadColumnLayoutRows(const QString& gridName, QVector<ColumnLayoutRow>* rows);

// The current caption of the row whose factory caption is `defaultCaption`;
// `defaultCaption` itself when no row has it. Editors re-caption their
// fixed labels with it.
QString LayoutCaption(const QVector<ColumnLayoutRow>& rows, const QString& defaultCaption);
