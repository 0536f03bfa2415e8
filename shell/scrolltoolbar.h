// The main toolbar: command buttons plus the page bar (page slider and page box).
#pragma once

#include "shell/xedit.h"
#include "shell/xsliderctrl.h"
#include "shell/xtoolbar.h"

class CLeftForm;
class CommandRouter;

class CSCrollToolBar : public CXToolBar {
    Q_OBJECT
public:
    explicit CSCrollToolBar(QWidget* parent = nullptr);

    // Builds the buttons of toolbar 128, their images and the page bar; -1 on failure.
    int OnCreate(CommandRouter& router);

    // Slider notifications (code, position, the slider). Code 8 ends a scroll action.
    void OnHScroll(int code, int pos, QSlider* control);

    CXSliderCtrl m_wndSlider;  // id 101, 300 pixels, range 0..0 until a volume is chosen
    CXEdit m_wndPageBox;       // id 102, 100 pixels, read-only, "%d/%d"
    CLeftForm* m_pLeftForm = nullptr;
};
