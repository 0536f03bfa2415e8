/*
 * Keeps the shown pages in a vector and the current one as an index, which is -1 exactly when the
 * vector is empty. Moves change only the index; a new page changes the vector too.
 */
#include "platform/pagehistory.h"

void CPageHistory::Visit(const PageVisitTag& visit) {
    if (!visit.page.IsValid()) return;
    if (m_current >= 0 && m_steps[size_t(m_current)].SamePage(visit)) {
        m_steps[size_t(m_current)].hit = visit.hit;
        return;
    }
    // With steps A, B, C and B current (index 1), this cuts the list to A, B; the new page then
    // gets index 2.
    m_steps.resize(size_t(m_current + 1));
    m_steps.push_back(visit);
    if (m_steps.size() > size_t(kMaxSteps)) m_steps.erase(m_steps.begin());
    m_current = int(m_steps.size()) - 1;
}

void CPageHistory::ReplaceCurrent(const PageVisitTag& visit) {
    if (m_current < 0 || !visit.page.IsValid()) return;
    m_steps[size_t(m_current)] = visit;
}

void CPageHistory::SetCurrentHit(int hit) {
    if (m_current >= 0) m_steps[size_t(m_current)].hit = hit;
}

const PageVisitTag* CPageHistory::Back() {
    return CanGoBack() ? GoTo(m_current - 1) : nullptr;
}

const PageVisitTag* CPageHistory::Forward() {
    return CanGoForward() ? GoTo(m_current + 1) : nullptr;
}

const PageVisitTag* CPageHistory::GoTo(int i) {
    if (i < 0 || i >= int(m_steps.size())) return nullptr;
    m_current = i;
    // Points into the vector, so a later Visit or Clear can invalidate it.
    return &m_steps[size_t(i)];
}

const PageVisitTag* CPageHistory::Current() const {
    return m_current >= 0 ? &m_steps[size_t(m_current)] : nullptr;
}

void CPageHistory::Clear() {
    m_steps.clear();
    m_current = -1;
}
