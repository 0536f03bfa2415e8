// Reading on from the page the panel shows: pages, volumes and hits, and where the page
// shown stands.
#include "panel/leftform.h"

// ---- Reading on -----------------------------------------------------------------------------

bool CLeftForm::CanStepPage(int step) const {
    if (!IsVolume(m_CurRecord)) return false;
    const CatalogRecordTag& r = m_Catalog.Record(m_CurRecord);
    // Position counts from the volume's first page: with first page 5 and 10 pages, stepping on
    // from 14 gives 10, which is refused. The 64-bit sum cannot overflow.
    const int64_t position = int64_t(m_CurPageNo) + step - r.curFileName;
    return position >= 0 && position < r.docNo;
}

void CLeftForm::StepPage(int step) {
    if (CanStepPage(step)) ShowPage(m_CurRecord, 0, m_CurPageNo + step);
}

// Needs m_Volumes in rising order. With volumes 3, 7 and 9 and record 7 shown, upper_bound lands
// on 9, while PrevVolumeRecord's lower_bound lands on 7 and steps back to 3.
uint32_t CLeftForm::NextVolumeRecord() const {
    if (m_CurRecord == 0) return 0;
    const auto next = std::upper_bound(m_Volumes.begin(), m_Volumes.end(), m_CurRecord);
    return next == m_Volumes.end() ? 0 : *next;
}

uint32_t CLeftForm::PrevVolumeRecord() const {
    // Zero means no volume is being read, so there is nothing to step from.
    if (m_CurRecord == 0) return 0;
    const auto next = std::lower_bound(m_Volumes.begin(), m_Volumes.end(), m_CurRecord);
    return next == m_Volumes.begin() ? 0 : *(next - 1);
}

void CLeftForm::GoToVolume(uint32_t record) {
    if (IsVolume(record)) ShowPage(record, 1, 0);
}

bool CLeftForm::CanStepHit(int step) const {
    if (!m_bResultShown) return false;
    // At the page's top m_CurHit is -1, so a step of 1 reaches hit 0 and a step back is refused.
    const int hit = m_CurHit + step;
    return hit >= 0 && hit < m_HitCount;
}

void CLeftForm::StepHit(int step) {
    if (!CanStepHit(step)) return;
    m_CurHit += step;
    // Anchors are padded to four digits: hit 7 becomes "#0007".
    emit navigateRequested(m_CurResultFile + QStringLiteral("#%1").arg(m_CurHit, 4, 10, QLatin1Char('0')));
    emit pageShown();
}

ShownPageTag CLeftForm::ShownPage() const {
    ShownPageTag shown;
    shown.file = m_ShownFile;
    if (m_ShownFile.isEmpty()) return shown;
    shown.entry = m_CurEntry;
    shown.title = m_ShownTitle;
    shown.isResult = m_bResultShown;
    if (m_bResultShown) {
        shown.hit = m_CurHit;
        shown.hitCount = m_HitCount;
        shown.indexHits = m_IndexHits;
    }
    // A page outside every volume leaves these fields at their defaults.
    if (IsVolume(m_CurRecord)) {
        const CatalogRecordTag& r = m_Catalog.Record(m_CurRecord);
        shown.record = m_CurRecord;
        shown.page = m_CurPageNo;
        shown.firstPage = r.curFileName;
        shown.pageCount = r.docNo;
        shown.path = RecordPath(m_CurRecord);
    }
    return shown;
}
