#pragma once
// The paging of a list, without widgets: which page is shown, whether one
// page or every row is read, how many pages the last paged read reported,
// which of the five paging buttons (首页, 上一页, 下一页, 尾页, 全部) may be
// pressed, and whether a move needs a new read. Every paged list keeps one,
// so that the rules are written and tested once.

namespace widgets {

class PageState
{
public:
    enum class Mode
    {
        All = 0,   // every matching row at once
        Paged = 1, // one page of PageSize rows
    };

    struct Buttons
    {
        bool first = false;
        bool prior = false;
        bool next = false;
        bool last = false;
        bool all = false;
    };

    int page() const { return m_page; }
    Mode mode() const { return m_mode; }
    // The mode as the read requests carry it: 1 one page, 0 all rows.
    int queryMode() const { return m_mode == Mode::Paged ? 1 : 0; }
    // The page count of the last read; 0 after a read of every row or a
    // read that could not count.
    int pageCount() const { return m_pageCount; }

    // Sets page and mode as a caller wants them read next.
    void set(int page, Mode mode)
    {
        m_page = page;
        m_mode = mode;
    }
    // After a read: the page count the server reported (ignored, and 0 kept,
    // when every row was read).
    void loaded(int pageCount) { m_pageCount = m_mode == Mode::Paged ? pageCount : 0; }

    // The moves of the five buttons. Each returns true when the list must
    // be read again; a move that would leave the pages (上一页 on page 1,
    // 下一页 on the last page, as a stale click may ask) changes nothing, and
    // so do 上一页, 下一页 and 尾页 while every row is shown.
    bool first();
    bool prior();
    bool next();
    bool last();
    bool all();

    // Paged: 首页 and 上一页 after page 1, 下一页 and 尾页 before the last
    // page, 全部 when there is more than one page. Every row read: none.
    Buttons buttons() const;

    // The number of a row counted over the pages, from 1: the row at
    // `index` (from 0) of the page shown.
    int rowNumber(int index, int pageSize) const;

private:
    int m_page = 1;
    Mode m_mode = Mode::Paged;
    int m_pageCount = 0;
};

} // namespace widgets
