/*
 * Serves the user interface's fixed data by integer id: command strings, menus, shortcuts, the
 * toolbar order and embedded images. The tables are function-local statics, built on first use and
 * handed out by reference, so callers share one copy. The same command ids run through the
 * strings, menus, shortcuts and toolbar, which is how a button or menu entry finds its prompt and
 * tooltip. The image loaders register the embedded files first, then turn an id and a kind into a
 * path. The last functions convert between QImage and a bottom-up, blue-first pixel buffer.
 */
#include "res/resources.h"

#include <QFile>
#include <QHash>
#include <mutex>

// Q_INIT_RESOURCE declares an external function and so must be expanded outside any namespace;
// keep this function at global scope. With call_once, threads that arrive together wait until the
// first has registered everything.
void QuvoInitResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        Q_INIT_RESOURCE(quvo_art);
        Q_INIT_RESOURCE(manual);
        Q_INIT_RESOURCE(pageview);
#if QUVO_HAVE_INPUT_QRC
        // An undefined QUVO_HAVE_INPUT_QRC counts as 0 in the #if. Without that guard, a build
        // that does not link this resource would fail with an unresolved symbol.
        Q_INIT_RESOURCE(input);
#endif
    });
}

namespace {

// Each command's string is "prompt\ntooltip", and CommandPrompt and CommandToolTip depend on that
// single line break. Ids must stay distinct by value, not just by name: ID_OPEN_COLLECTION and
// ID_FILE_OPEN are both 57601, so the one entry answers for both.
const QHash<int, QString>& StringTable() {
    static const QHash<int, QString> table = {
        {IDS_APP_NAME, QStringLiteral("Lunvar--Quesselシリーズ㉚(Ostrel)")},
        {IDR_MAINFRAME, QStringLiteral("Lunvar--Quessel(Ostrel)")},
        {ID_PAGE_SETUP, QStringLiteral("印刷の設定をします\n印刷設定")},
        {ID_PRINT, QStringLiteral("表示中の頁を印刷します\n印刷")},
        {ID_EDIT_COPY, QStringLiteral("選択した本文をコピーします（300字以内）\nコピー")},
        {ID_SELECT_ALL, QStringLiteral("頁の本文をすべて選択します\nすべて選択")},
        {ID_RIGHT_COPY, QStringLiteral("選択した本文をコピーします（300字以内）\nコピー")},
        {ID_RIGHT_SELECT_ALL, QStringLiteral("頁の本文をすべて選択します\nすべて選択")},
        {ID_FULL_VIEW, QStringLiteral("左の目録・検索欄を隠す、または表示します\n全表示")},
        {ID_PREV_PAGE, QStringLiteral("この巻の前の頁を表示します\n上の頁")},
        {ID_NEXT_PAGE, QStringLiteral("この巻の次の頁を表示します\n次の頁")},
        {ID_PREV_VOLUME, QStringLiteral("前の巻の最初の頁を表示します\n上の巻へ")},
        {ID_NEXT_VOLUME, QStringLiteral("次の巻の最初の頁を表示します\n次の巻へ")},
        {ID_PREV_HIT, QStringLiteral("この頁の前の検索結果へ移ります\n上の検索結果")},
        {ID_NEXT_HIT, QStringLiteral("この頁の次の検索結果へ移ります\n次の検索結果")},
        {ID_APP_ABOUT, QStringLiteral("プログラムの情報を表示します\n情報")},
        {ID_HELP_FILE, QStringLiteral("使い方の説明を開きます\nヘルプ")},
        {ID_APP_EXIT, QStringLiteral("プログラムを終了します\n終了")},
        {ID_VIEW_TOOLBAR, QStringLiteral("ツールバーの表示/非表示を切り替えます\nツールバー")},
        {ID_VIEW_STATUS_BAR, QStringLiteral("状態バーの表示/非表示を切り替えます\n状態バー")},
        {ID_EXPORT_RESULTS, QStringLiteral("検索結果のすべての頁を CSV または TSV のファイルに書き出します\n検索結果の書き出し")},
        {ID_VIEW_RESULTS, QStringLiteral("検索結果の用例と分布の欄を表示/非表示にします\n用例と分布")},
        {ID_HISTORY_BACK, QStringLiteral("前に見た頁に戻ります\n戻る (Alt+←)")},
        {ID_HISTORY_FORWARD, QStringLiteral("戻る前に見ていた頁に進みます\n進む (Alt+→)")},
        {ID_TEXT_LARGER, QStringLiteral("本文の文字を大きくします\n文字を大きく")},
        {ID_TEXT_SMALLER, QStringLiteral("本文の文字を小さくします\n文字を小さく")},
        {ID_TEXT_RESET, QStringLiteral("本文の文字を標準の大きさに戻します\n標準の大きさ")},
        {ID_GO_TO_PAGE, QStringLiteral("この巻の頁を番号で指定して表示します\nジャンプ")},
        {ID_BOOKMARK_ADD, QStringLiteral("表示中の頁にしおりを挟みます\nしおりを挟む")},
        {ID_BOOKMARK_LIST, QStringLiteral("しおりの一覧を開き、頁を開く・名前を変える・削除します\nしおりの一覧")},
        {ID_BOOKMARK_EXPORT, QStringLiteral("しおりを JSON ファイルに書き出します\nしおりの書き出し")},
        {ID_BOOKMARK_IMPORT, QStringLiteral("JSON ファイルのしおりを読み込みます\nしおりの読み込み")},
        {ID_COPY_WITH_CITATION, QStringLiteral("選択した本文を出典を付けてコピーします（300字以内）\n出典付きでコピー")},
        {ID_COPY_CITATION, QStringLiteral("表示中の頁の出典をコピーします\n出典のコピー")},
        {ID_FIND_KEYWORDS, QStringLiteral("検索タブのキーワード欄に移ります\nキーワード欄へ")},
        {ID_COPY_PAGE, QStringLiteral("表示中の頁の本文を注を括弧に入れてコピーします（600 バイト＝漢字 300 字まで）\n頁全体をコピー")},
        {ID_FIND_SIMILAR, QStringLiteral("選択した本文（8字以上）か表示中の頁と似た箇所を、検索範囲から探します\n類似箇所を探す")},
        {ID_OPEN_COLLECTION, QStringLiteral("別のコレクションのフォルダを開きます\nコレクションを開く")},
        {ID_VIEW_VERTICAL, QStringLiteral("本文を縦書き（右から左へ、注は割注）と横書きで切り替えます\n縦書き / 横書き")},
        {ID_VIEW_PRINTED_LINES, QStringLiteral("原本の行の終わりで改行して表示します（検索には影響しません）\n原本の改行")},
    };
    return table;
}

}  // namespace

QString LoadResString(int id) {
    return StringTable().value(id);
}

QString CommandToolTip(int id) {
    // For ID_PRINT the text splits into the prompt "表示中の頁を印刷します" and the tooltip "印刷". An unknown
    // id gives an empty text, which has no line break either.
    const QString text = LoadResString(id);
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    // A string without a line break, such as that of IDS_APP_NAME, has no tooltip. Testing for -1
    // matters, since mid(-1 + 1) would return the whole text.
    return nl < 0 ? QString() : text.mid(nl + 1);
}

QString CommandPrompt(int id) {
    // Unlike the tooltip, the prompt of a string without a line break is the whole string, because
    // section 0 then covers all of it.
    return LoadResString(id).section(QLatin1Char('\n'), 0, 0);
}

const std::vector<MenuTag>& LoadMenuResource(int id) {
    // "&" marks the mnemonic letter, which should be unique within its pop-up. The key after "\t"
    // is only text; the working shortcut comes from LoadAccelerators, so a changed key has to be
    // edited in both tables. The ids may differ too: the print entry carries ID_PRINT, while
    // Ctrl+P maps to ID_FILE_PRINT_DIRECT.
    static const std::vector<MenuTag> mainMenu = {
        {"ファイル(&F)",
         {{ID_OPEN_COLLECTION, "コレクションを開く(&O)...\tCtrl+O"},
          {ID_EXPORT_RESULTS, "検索結果の書き出し(&E)..."},
          {0, ""},
          {ID_PAGE_SETUP, "印刷設定(&S)..."},
          {ID_PRINT, "印刷(&P)...\tCtrl+P"},
          {0, ""},
          {ID_APP_EXIT, "終了(&X)"}}},
        {"編集(&E)",
         {{ID_EDIT_COPY, "コピー(&C)\tCtrl+C"},
          {ID_COPY_WITH_CITATION, "出典付きでコピー(&R)\tCtrl+Shift+C"},
          {ID_COPY_CITATION, "出典のコピー(&I)"},
          {ID_COPY_PAGE, "頁全体をコピー（300字まで）(&W)"},
          {ID_SELECT_ALL, "すべて選択(&Q)\tCtrl+A"},
          {0, ""},
          {ID_FIND_KEYWORDS, "キーワード欄へ(&K)\tCtrl+F"},
          {ID_FIND_SIMILAR, "類似箇所を探す(&S)\tCtrl+Shift+F"}}},
        {"表示(&V)",
         {{ID_VIEW_TOOLBAR, "ツールバー(&T)"},
          {ID_VIEW_STATUS_BAR, "状態バー(&S)"},
          {ID_FULL_VIEW, "全表示(&p)"},
          {ID_VIEW_RESULTS, "用例と分布(&R)"},
          {0, ""},
          {ID_VIEW_VERTICAL, "縦書き(&V)"},
          {ID_VIEW_PRINTED_LINES, "原本の改行(&B)"},
          {0, ""},
          {ID_TEXT_LARGER, "文字を大きく(&L)\tCtrl++"},
          {ID_TEXT_SMALLER, "文字を小さく(&M)\tCtrl+-"},
          {ID_TEXT_RESET, "標準の大きさ(&Z)\tCtrl+0"}}},
        {"一覧",
         {{ID_HISTORY_BACK, "戻る(&B)\tAlt+←"},
          {ID_HISTORY_FORWARD, "進む(&F)\tAlt+→"},
          {ID_GO_TO_PAGE, "ジャンプ(&J)...\tCtrl+G"},
          {0, ""},
          {ID_PREV_PAGE, "上の頁へ(&P)"},
          {ID_NEXT_PAGE, "次の頁へ(&N)"},
          {0, ""},
          {ID_PREV_VOLUME, "上の巻へ"},
          {ID_NEXT_VOLUME, "次の巻へ"},
          {0, ""},
          {ID_PREV_HIT, "上の検索結果\tAlt+F3"},
          {ID_NEXT_HIT, "次の検索結果\tF3"}}},
        {"しおり(&S)",
         {{ID_BOOKMARK_ADD, "しおりを挟む(&A)...\tCtrl+D"},
          {ID_BOOKMARK_LIST, "しおりの一覧(&L)...\tCtrl+B"},
          {0, ""},
          {ID_BOOKMARK_EXPORT, "書き出し(&E)..."},
          {ID_BOOKMARK_IMPORT, "読み込み(&I)..."}}},
        {"ヘルプ(&H)", {{ID_APP_ABOUT, "バージョン(&A)..."}, {ID_HELP_FILE, "ヘルプ\tF1"}}},
    };
    static const std::vector<MenuTag> rightClick = {
        {"RightClick",
         {{ID_RIGHT_COPY, "コピー(300字以内に制限しています。)"},
          {ID_RIGHT_SELECT_ALL, "すべて選択。"},
          {ID_FIND_SIMILAR, "類似箇所を探す"}}},
    };
    // The function returns a reference, so an unknown id needs an empty vector that outlives the
    // call; a temporary would dangle.
    static const std::vector<MenuTag> none;
    if (id == IDR_MAINFRAME) return mainMenu;
    if (id == IDR_RIGHTCLICK) return rightClick;
    return none;
}

const std::vector<AccelTag>& LoadAccelerators(int id) {
    // Several keys may map to one id, as with Ctrl+C and Ctrl+Insert for copying, but a key
    // sequence should appear just once, or its command becomes ambiguous. Ctrl+O reaches the
    // menu's ID_OPEN_COLLECTION because ID_FILE_OPEN has the same value.
    static const std::vector<AccelTag> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::ALT | Qt::Key_F3), ID_PREV_HIT},
        {QKeySequence(Qt::Key_F3), ID_NEXT_HIT},
        {QKeySequence(Qt::Key_F1), ID_HELP_FILE},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT_DIRECT},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::ALT | Qt::Key_Left), ID_HISTORY_BACK},
        {QKeySequence(Qt::ALT | Qt::Key_Right), ID_HISTORY_FORWARD},
        {QKeySequence(Qt::Key_Back), ID_HISTORY_BACK},
        {QKeySequence(Qt::Key_Forward), ID_HISTORY_FORWARD},
        // Ctrl++ as typed: "+" alone, with Shift, or "=" on keyboards where "+" is Shift+"=".
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), ID_TEXT_LARGER},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), ID_TEXT_LARGER},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), ID_TEXT_LARGER},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), ID_TEXT_SMALLER},
        {QKeySequence(Qt::CTRL | Qt::Key_0), ID_TEXT_RESET},
        {QKeySequence(Qt::CTRL | Qt::Key_G), ID_GO_TO_PAGE},
        {QKeySequence(Qt::CTRL | Qt::Key_D), ID_BOOKMARK_ADD},
        {QKeySequence(Qt::CTRL | Qt::Key_B), ID_BOOKMARK_LIST},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), ID_COPY_WITH_CITATION},
        {QKeySequence(Qt::CTRL | Qt::Key_A), ID_SELECT_ALL},
        {QKeySequence(Qt::CTRL | Qt::Key_F), ID_FIND_KEYWORDS},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), ID_FIND_SIMILAR},
        // The page's own keys for its top and end (only the page handles them).
        {QKeySequence(Qt::CTRL | Qt::Key_Home), ID_PAGE_TOP},
        {QKeySequence(Qt::CTRL | Qt::Key_End), ID_PAGE_END},
    };
    static const std::vector<AccelTag> none;
    return id == IDR_MAINFRAME ? table : none;
}

const std::vector<int>& LoadToolBarResource(int id) {
    // ID_SLIDER_SLOT and ID_PAGE_BOX_SLOT have no entry in the string table, so CommandToolTip and
    // CommandPrompt return empty text for them.
    static const std::vector<int> buttons = {ID_SELECT_ALL,
                                             ID_EDIT_COPY,
                                             0,
                                             ID_PRINT,
                                             0,
                                             ID_PREV_VOLUME,
                                             ID_PREV_PAGE,
                                             ID_NEXT_PAGE,
                                             ID_NEXT_VOLUME,
                                             0,
                                             ID_PREV_HIT,
                                             ID_NEXT_HIT,
                                             0,
                                             ID_APP_ABOUT,
                                             0,
                                             ID_SLIDER_SLOT,
                                             ID_PAGE_BOX_SLOT,
                                             0,
                                             ID_HISTORY_BACK,
                                             ID_HISTORY_FORWARD,
                                             0,
                                             ID_VIEW_VERTICAL};
    static const std::vector<int> none;
    return id == IDR_MAINFRAME ? buttons : none;
}

// The kind is both the file name's prefix and the choice of extension, compared case-sensitively:
// (159, "bitmap") gives ":/res/bitmap159.bmp", and (143, "icon") gives ":/res/icon143.png".
QString ResPath(int id, const char* kind) {
    const QString k = QString::fromLatin1(kind);
    const QString ext = k == QLatin1String("bitmap") ? QStringLiteral("bmp") : QStringLiteral("png");
    return QStringLiteral(":/res/%1%2.%3").arg(k).arg(id).arg(ext);
}

// Returns a null QImage when the file is absent or unreadable, so callers have to check isNull().
QImage LoadResBitmap(int id) {
    QuvoInitResources();
    return QImage(ResPath(id, "bitmap"));
}

QIcon LoadResIcon(int id) {
    QuvoInitResources();
    QIcon icon(ResPath(id, "icon"));
    // Adds a second image to the same icon, letting QIcon choose between them by the size
    // requested.
    if (id == IDI_MAINFRAME) icon.addFile(QStringLiteral(":/res/quvo.png"));
    return icon;
}

QCursor LoadResCursor(int id) {
    QuvoInitResources();
    const QPixmap pixmap(ResPath(id, "cursor"));
    // Without usable artwork the standard horizontal resize cursor stands in, so the caller still
    // gets a working cursor.
    if (pixmap.isNull()) return QCursor(Qt::SizeHorCursor);
    // The hot spot is the centre, rounded down: a 32 by 32 pixmap gives (16, 16).
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

// A null image gives a default DibTag, whose IsNull() is true.
DibTag DibFromImage(const QImage& image) {
    DibTag dib;
    if (image.isNull()) return dib;
    // Brings any source format to three bytes per pixel in red, green, blue order, which the fixed
    // offsets below rely on. An alpha channel is dropped.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dib.width = rgb.width();
    dib.height = rgb.height();
    // The cast comes first so that the product is computed in size_t and cannot overflow int. A 5
    // by 2 image needs 30 bytes.
    dib.bits.resize(static_cast<size_t>(dib.width) * dib.height * 3);
    for (int r = 0; r < dib.height; ++r) {
        const uchar* line = rgb.constScanLine(dib.height - 1 - r);  // bottom row first
        for (int c = 0; c < dib.width; ++c) {
            unsigned char* px = dib.Pixel(c, r);
            // Swaps red and blue: the pixel (10, 20, 30) is stored as 30, 20, 10.
            px[0] = line[c * 3 + 2];
            px[1] = line[c * 3 + 1];
            px[2] = line[c * 3];
        }
    }
    return dib;
}

// Reverses DibFromImage, with the same row flip and channel swap. The bits must hold width *
// height * 3 bytes, as nothing here checks their size. A default DibTag gives a null image.
QImage ImageFromDib(const DibTag& dib) {
    QImage image(dib.width, dib.height, QImage::Format_RGB888);
    for (int r = 0; r < dib.height; ++r) {
        uchar* line = image.scanLine(dib.height - 1 - r);
        for (int c = 0; c < dib.width; ++c) {
            const unsigned char* px = dib.Pixel(c, r);
            line[c * 3] = px[2];
            line[c * 3 + 1] = px[1];
            line[c * 3 + 2] = px[0];
        }
    }
    return image;
}

DibTag LoadDib(int id) {
    const QImage image = LoadResBitmap(id);
    // Checked only in builds with Qt assertions enabled; elsewhere a missing bitmap comes back as
    // a DibTag whose IsNull() is true. The depth test also admits images that Qt holds at 32 bits
    // per pixel, which DibFromImage reduces to 24.
    Q_ASSERT_X(!image.isNull() && image.depth() >= 24, "LoadDib", "24-bit bitmap resource expected");
    return DibFromImage(image);
}
