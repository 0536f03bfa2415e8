// The page the book view shows, however it was opened (contents tree, page and volume
// commands, slider, result list): what the page bar, the status line, the window title
// and the page commands follow.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

struct ShownPageTag {
    uint32_t record = 0;     // the volume (a catalog record with pages and no children); 0: none
    uint32_t entry = 0;      // page-store entry, from 0
    int32_t page = 0;        // page number, numbered from the volume's first page number
    int32_t firstPage = 0;   // the volume's first page number
    int32_t pageCount = 0;   // pages of the volume
    QStringList path;        // names from the category down to the volume
    QString title;           // the stored page's own title ("1a" in Kanseki Repository texts)
    QString file;            // the page file shown, without anchor
    bool isResult = false;   // opened from the result list, with its hits marked
    int hit = 0;             // on a result page: the hit the view was moved to, from 0
    int hitCount = 0;        // on a result page: the anchors it holds
    int indexHits = 0;       // on a result page: the hits the index counted there

    bool IsShown() const { return !file.isEmpty(); }
    bool HasVolume() const { return record != 0 && pageCount > 0; }
    // Position in the volume, from 1.
    int32_t Position() const { return page - firstPage + 1; }
    QString Book() const { return path.size() >= 2 ? path[path.size() - 2] : QString(); }
    QString Volume() const { return path.isEmpty() ? QString() : path.last(); }
};
