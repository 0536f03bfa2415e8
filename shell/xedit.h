// An edit box painted on the toolbar's background picture.
#pragma once

#include <QLineEdit>

class CXEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CXEdit(QWidget* parent = nullptr);
    void SetBackgroundBitmap(int bitmapId);
    int m_nBackgroundId = 0;
    QBrush m_brBackground;

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void ApplyBackground();
};
