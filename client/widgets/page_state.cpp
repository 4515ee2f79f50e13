/*
 * Moves the shown page within 1 and the counted pages, answers whether a read must follow, and
 * derives from the same bounds which buttons may be pressed.
 */
#include "client/widgets/page_state.h"

namespace widgets {

bool PageState::first()
{
    set(1, Mode::Paged);
    return true;
}

bool PageState::prior()
{
    if (m_mode != Mode::Paged || m_page <= 1)
        return false;
    --m_page;
    return true;
}

bool PageState::next()
{
    if (m_mode != Mode::Paged || m_page >= m_pageCount)
        return false;
    ++m_page;
    return true;
}

bool PageState::last()
{
    if (m_mode != Mode::Paged || m_pageCount < 1)
        return false;
    set(m_pageCount, Mode::Paged);
    return true;
}

bool PageState::all()
{
    set(1, Mode::All);
    return true;
}

PageState::Buttons PageState::buttons() const
{
    Buttons b;
    if (m_mode != Mode::Paged)
        return b;
    b.first = b.prior = m_page > 1;
    b.next = b.last = m_page < m_pageCount;
    b.all = m_pageCount > 1;
    return b;
}

int PageState::rowNumber(int index, int pageSize) const
{
    // With 20 rows to a page, index 4 on page 3 is row (3 - 1) * 20 + 4 + 1 = 45.
    return (m_page - 1) * pageSize + index + 1;
}

} // namespace widgets
