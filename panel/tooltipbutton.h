// A push button with its own tooltip.
#pragma once

#include <QPushButton>
#include <QString>

class CToolTipButton : public QPushButton {
    Q_OBJECT
public:
    explicit CToolTipButton(QWidget* parent = nullptr);
    // No text: nothing happens. Otherwise the tooltip shows text while activate is true.
    void SetToolTipText(const QString* text, bool activate = true);
    void SetToolTipText(const QString& text, bool activate = true) { SetToolTipText(&text, activate); }
    void InitToolTip();
    bool HasToolTip() const { return m_bToolTip; }
    QString ToolTipText() const { return m_strToolTip; }
    bool IsToolTipActive() const { return m_bToolTipActive; }

protected:
    bool event(QEvent* e) override;

private:
    bool m_bToolTip = false;
    bool m_bToolTipActive = false;
    QString m_strToolTip;
};
