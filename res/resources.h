// The program's resources: strings, menus, accelerators, the toolbar layout and the artwork.
#pragma once

#include <QBitmap>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QString>
#include <vector>

#include "res/resource.h"

// Makes the embedded resources available (static builds need the explicit call). Idempotent.
void QuvoInitResources();

// String table; an id without entry gives the empty text.
QString LoadResString(int id);
// Tooltip of a command: the text after the line break of its string.
QString CommandToolTip(int id);
// Status prompt of a command: the text before the line break.
QString CommandPrompt(int id);

struct MenuItemTag {
    int id;            // 0: separator; -1: pop-up with the following items up to its end marker
    const char* text;  // UTF-8; "\t" separates the shown key
};
struct MenuTag {
    const char* title;
    std::vector<MenuItemTag> items;
};
// Menu 128 (the menu bar) or 130 (the right-click menu): its pop-ups in order.
const std::vector<MenuTag>& LoadMenuResource(int id);

struct AccelTag {
    QKeySequence keys;
    int id;
};
// Accelerator table 128.
const std::vector<AccelTag>& LoadAccelerators(int id);

// Toolbar 128: button ids in order, 0 = separator.
const std::vector<int>& LoadToolBarResource(int id);

// Artwork as stored (24-bit bitmaps keep their bytes; see LoadDib).
QImage LoadResBitmap(int id);
QIcon LoadResIcon(int id);
QCursor LoadResCursor(int id);
// Path of a resource file for the Qt resource system (":/res/...").
QString ResPath(int id, const char* kind);

// A 24-bit device-independent bitmap: bottom row first, 3 bytes (blue, green, red) per pixel,
// rows exactly 3 * width bytes long.
struct DibTag {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bits;
    unsigned char* Pixel(int column, int rowFromBottom) {
        return bits.data() + (static_cast<size_t>(rowFromBottom) * width + column) * 3;
    }
    const unsigned char* Pixel(int column, int rowFromBottom) const {
        return bits.data() + (static_cast<size_t>(rowFromBottom) * width + column) * 3;
    }
    bool IsNull() const { return width <= 0 || height <= 0; }
};
DibTag DibFromImage(const QImage& image);
QImage ImageFromDib(const DibTag& dib);
DibTag LoadDib(int id);
