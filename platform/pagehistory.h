// Back and forward over the pages shown, as a browser does: whatever opened a page
// (tree, page and volume commands, slider, result rows, bookmarks), it becomes a step.
// Kept for the run only; the session remembers the page being read.
#pragma once

#include <vector>

#include "platform/pageref.h"

class CPageHistory {
public:
    static constexpr int kMaxSteps = 200;

    // Call whenever a page has been shown. The same page as the current step (as
    // after Back or Forward, or a reload) changes only the step's hit. Any other page
    // drops the steps ahead, becomes the current step and, past kMaxSteps, pushes
    // out the oldest step. Pages that are not valid (no entry) are ignored.
    void Visit(const PageVisitTag& visit);
    // F3 / Alt+F3 on a result page: Back returns to this hit.
    void SetCurrentHit(int hit);
    // A step shown again (Back, Forward) the way it is shown now: a page of the current
    // search comes back with its hits marked. The steps ahead stay.
    void ReplaceCurrent(const PageVisitTag& visit);

    bool CanGoBack() const { return m_current > 0; }
    bool CanGoForward() const { return m_current + 1 < int(m_steps.size()); }
    // Moves one step and returns the page to show; null when there is none. Show it
    // as usual: the Visit that follows changes nothing. A page that can no longer be
    // shown stays a step; a further Back goes past it.
    const PageVisitTag* Back();
    const PageVisitTag* Forward();
    // Moves to step i (0 = oldest), for a menu of steps; null when out of range.
    const PageVisitTag* GoTo(int i);

    // The page shown now; null before the first page.
    const PageVisitTag* Current() const;
    const std::vector<PageVisitTag>& Steps() const { return m_steps; }
    int CurrentIndex() const { return m_current; }  // -1 before the first page
    // Forgets every step (another collection was opened).
    void Clear();

private:
    std::vector<PageVisitTag> m_steps;  // oldest first
    int m_current = -1;
};
