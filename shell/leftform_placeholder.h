// Stand-in for the navigation panel while the panel is not part of the build.
#pragma once

#include <QWidget>

class CMainFrame;

class CLeftForm : public QWidget {
    Q_OBJECT
public:
    explicit CLeftForm(CMainFrame* frame, QWidget* parent = nullptr);
    void OnInitialUpdate();
};
