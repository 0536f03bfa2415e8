// Resource and command identifiers shared by menus, toolbar, accelerators and handlers.
#pragma once

// Menus, accelerators, toolbar and large icon of the main window.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_RIGHTCLICK = 130;  // book view's right-click menu
inline constexpr int IDD_ABOUTBOX = 165;
inline constexpr int IDD_LEFTFORM = 130;

// Bitmaps, icons, cursors.
inline constexpr int IDB_TREE_CLOSED = 159;
inline constexpr int IDB_TREE_OPEN = 160;
inline constexpr int IDB_ABOUT = 168;
inline constexpr int IDB_TOOLBAR_BACK = 171;
inline constexpr int IDB_TOOLBAR_NORMAL = 172;
inline constexpr int IDB_TOOLBAR_DISABLED = 173;
inline constexpr int IDB_TOOLBAR_HOT = 174;
inline constexpr int IDB_PREV_RESULTS = 184;
inline constexpr int IDB_NEXT_RESULTS = 185;
inline constexpr int IDI_MAINFRAME = 128;
inline constexpr int IDI_SMALL = 143;
inline constexpr int IDC_SLIDER_CURSOR = 149;

// Strings.
inline constexpr int IDS_APP_NAME = 57344;

// Window ids.
inline constexpr int ID_TOOLBAR = 59392;
inline constexpr int ID_FIRST_PANE = 59648;
inline constexpr int IDC_PAGE_SLIDER = 101;
inline constexpr int IDC_PAGE_BOX = 102;
inline constexpr int IDC_PLAYER = 104;

// Commands.
inline constexpr int ID_RIGHT_COPY = 32771;
inline constexpr int ID_RIGHT_SELECT_ALL = 32772;
inline constexpr int ID_FULL_VIEW = 32774;
inline constexpr int ID_PAGE_SETUP = 32776;
inline constexpr int ID_PRINT = 32777;
inline constexpr int ID_SELECT_ALL = 32778;
inline constexpr int ID_PREV_PAGE = 32780;
inline constexpr int ID_NEXT_PAGE = 32781;
inline constexpr int ID_SLIDER_SLOT = 32787;
inline constexpr int ID_PAGE_BOX_SLOT = 32788;
inline constexpr int ID_NEXT_VOLUME = 32790;
inline constexpr int ID_PREV_VOLUME = 32791;
inline constexpr int ID_HELP_FILE = 32798;
inline constexpr int ID_PREV_HIT = 32805;
inline constexpr int ID_NEXT_HIT = 32806;
inline constexpr int ID_EXPORT_RESULTS = 32850;
inline constexpr int ID_VIEW_RESULTS = 32851;
// Finding one's way back: history, text size, go to page, bookmarks, citations.
inline constexpr int ID_HISTORY_BACK = 32901;
inline constexpr int ID_HISTORY_FORWARD = 32902;
inline constexpr int ID_TEXT_LARGER = 32903;
inline constexpr int ID_TEXT_SMALLER = 32904;
inline constexpr int ID_TEXT_RESET = 32905;
inline constexpr int ID_GO_TO_PAGE = 32906;
inline constexpr int ID_BOOKMARK_ADD = 32907;
inline constexpr int ID_BOOKMARK_LIST = 32908;
inline constexpr int ID_BOOKMARK_EXPORT = 32909;
inline constexpr int ID_BOOKMARK_IMPORT = 32910;
inline constexpr int ID_COPY_WITH_CITATION = 32911;
inline constexpr int ID_COPY_CITATION = 32912;
inline constexpr int ID_FIND_KEYWORDS = 32913;  // to the keyword field
inline constexpr int ID_COPY_PAGE = 32914;      // the page's text, held to the copy rule
inline constexpr int ID_PAGE_TOP = 32915;       // Ctrl+Home in the page: its top
inline constexpr int ID_PAGE_END = 32916;       // Ctrl+End in the page: its end
inline constexpr int ID_FIND_SIMILAR = 32950;   // 類似箇所を探す: parallel passages of the selection or page
inline constexpr int ID_VIEW_VERTICAL = 32940;       // 縦書き / 横書き
inline constexpr int ID_VIEW_PRINTED_LINES = 32941;  // 原本の改行
// ファイル > コレクションを開く… takes the platform's open command and its Ctrl+O.
inline constexpr int ID_OPEN_COLLECTION = 57601;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_PRINT_DIRECT = 57607;
inline constexpr int ID_FILE_PRINT_SETUP_VIEW = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
