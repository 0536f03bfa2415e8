// The frame's splitter: two panes side by side, the left one can be hidden and shown.
#pragma once

#include <QSplitter>
#include <QString>

class ST_SplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit ST_SplitterWnd(int level = 0, QWidget* parent = nullptr);
    ~ST_SplitterWnd() override;  // writes the layout

    // How wide pane0 (the panel) starts before a width was ever stored: wide enough for the
    // result list's 書名 and 巻 of most books.
    static constexpr int kFirstPaneWidth = 340;
    // Puts pane0 and pane1 side by side (vertical) or stacked; pane0 starts kFirstPaneWidth wide.
    bool Create(QWidget* parent, QWidget* pane0, QWidget* pane1, bool vertical, int id);
    QWidget* GetPane(int row, int col) const;
    int GetColumnCount() const;

    void TogglePane(int index);
    void HideColumn(int column);
    void ShowColumn();
    void HideRow(int row);
    void ShowRow();
    void CaptureSizes();
    void SaveLayout();
    void LoadLayout();
    // The stored size of pane 0, when the profile holds a layout; both panes stay shown.
    void RestorePaneSize();
    // The text SaveLayout writes.
    QString LayoutText();

    bool m_bVertical = true;
    int m_nLevel = 0;
    QString m_strSection = QStringLiteral("SplitterWnd");
    int m_nHiddenCol = -1;
    int m_nHiddenRow = -1;
    int m_nSize[2] = {100, 100};
    int m_nMinSize[2] = {10, 10};

private:
    void HidePane(int index);
    void ShowPane(int index);
    bool m_bCreated = false;
};
