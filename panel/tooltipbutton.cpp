/*
 * Answers tooltip events from a text and an active flag of its own. SetToolTipText switches the
 * tooltip on through InitToolTip, then stores both, and event reads them when the mouse rests on
 * the button.
 */
#include "panel/tooltipbutton.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>

CToolTipButton::CToolTipButton(QWidget* parent) : QPushButton(parent) {}

void CToolTipButton::InitToolTip() {
    if (m_bToolTip) return;
    m_bToolTip = true;
    m_bToolTipActive = true;
}

void CToolTipButton::SetToolTipText(const QString* text, bool activate) {
    if (!text) return;
    InitToolTip();
    m_strToolTip = *text;
    m_bToolTipActive = activate;
}

bool CToolTipButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // The button's own tooltip, shown only while it is active.
        if (m_bToolTip && m_bToolTipActive && !m_strToolTip.isEmpty())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), m_strToolTip, this, rect());
        else
            QToolTip::hideText();
        // Handled here, so QWidget's own tooltip text does not show.
        return true;
    }
    return QPushButton::event(e);
}
