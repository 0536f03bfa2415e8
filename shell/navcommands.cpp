// Page, volume and hit commands of the main frame and the page slider. They act on the
// page the panel shows, however it was opened; the frame follows through OnPageShown.
#include "panel/leftform.h"
#include "platform/messagebox.h"
#include "res/resources.h"
#include "shell/mainfrm.h"

// ---- Pages ----------------------------------------------------------------------------------

bool CMainFrame::CanPrevPage() const {
    return m_pLeftForm && m_pLeftForm->CanStepPage(-1);
}

bool CMainFrame::CanNextPage() const {
    return m_pLeftForm && m_pLeftForm->CanStepPage(+1);
}

void CMainFrame::OnPrevPage() {
    if (m_pLeftForm) m_pLeftForm->StepPage(-1);
}

void CMainFrame::OnNextPage() {
    if (m_pLeftForm) m_pLeftForm->StepPage(+1);
}

// ---- Volumes --------------------------------------------------------------------------------

bool CMainFrame::CanNextVolume() const {
    return m_pLeftForm && m_pLeftForm->NextVolumeRecord() != 0;
}

bool CMainFrame::CanPrevVolume() const {
    return m_pLeftForm && m_pLeftForm->PrevVolumeRecord() != 0;
}

void CMainFrame::OnNextVolume() {
    if (!m_pLeftForm) return;
    const uint32_t v = m_pLeftForm->NextVolumeRecord();
    if (v == 0) {
        ShowMessageBox(this, QStringLiteral("もう最後の巻まで至りました。"));
        return;
    }
    m_pLeftForm->GoToVolume(v);
}

void CMainFrame::OnPrevVolume() {
    if (!m_pLeftForm) return;
    const uint32_t v = m_pLeftForm->PrevVolumeRecord();
    if (v == 0) {
        ShowMessageBox(this, QStringLiteral("これ以上戻れません。もう巻一に至っています。"));
        return;
    }
    m_pLeftForm->GoToVolume(v);
}

// ---- Hits -----------------------------------------------------------------------------------

bool CMainFrame::CanPrevHit() const {
    return m_pLeftForm && m_pLeftForm->CanStepHit(-1);
}

bool CMainFrame::CanNextHit() const {
    return m_pLeftForm && m_pLeftForm->CanStepHit(+1);
}

void CMainFrame::OnPrevHit() {
    if (m_pLeftForm) m_pLeftForm->StepHit(-1);
}

void CMainFrame::OnNextHit() {
    if (m_pLeftForm) m_pLeftForm->StepHit(+1);
}

// ---- Page slider ----------------------------------------------------------------------------

void CSCrollToolBar::OnHScroll(int code, int pos, QSlider* control) {
    if (control) control->setCursor(LoadResCursor(IDC_SLIDER_CURSOR));
    // The page changes only when the drag or key step ends.
    if (code == SB_ENDSCROLL_CODE && m_pLeftForm && m_pLeftForm->m_CurRecord != 0) {
        const int p = m_wndSlider.GetPos();
        if (p == m_pLeftForm->m_CurPageNo && !m_pLeftForm->m_bResultShown) return;
        // A page that cannot be shown leaves the thumb on the page that is.
        if (!m_pLeftForm->ShowPage(m_pLeftForm->m_CurRecord, 0, p)) m_wndSlider.SetPos(m_pLeftForm->m_CurPageNo);
    }
}
