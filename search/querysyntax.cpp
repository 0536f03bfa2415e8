// The query syntax: plain words, "-word" and "A~B" / "A~NB".
#include "search/querysyntax.h"

#include <cstdio>

#include "text/codeconverter.h"
#include "store/pagepositions.h"

namespace {

// Only the ASCII digits count; a full-width digit such as U+FF11 passes as an ordinary word
// character.
bool IsDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

// Serves only the test for an empty query: ParseQuery splits words at U+0020 alone, so a query of
// nothing but U+3000 is empty, yet U+3000 between two characters does not part them.
bool IsSeparator(char16_t u) {
    return u == u' ' || u == u'\u3000';
}

// Characters below U+0100 a query may hold somewhere: the separator, the
// wildcards and the marks of the syntax (digits only right after "~").
bool IsSyntaxCharacter(char16_t u) {
    return u == u' ' || u == u'*' || u == u'?' || u == kExcludeMark || u == kNearMark || IsDigit(u);
}

// A word as the message shows it: at most a few characters, then an ellipsis.
std::string ShortWord(const std::u16string& word) {
    constexpr size_t kShown = 16;
    std::u16string_view shown(word);
    std::string utf8;
    if (shown.size() > kShown) {
        shown = shown.substr(0, kShown);
        // The cut counts UTF-16 units and can fall inside a surrogate pair; the lone first half is
        // dropped, so 15 units are shown instead of 16.
        if (IsHighSurrogate(shown.back())) shown.remove_suffix(1);
        Utf16ToUtf8(shown, utf8, true);
        utf8 += "…";
    } else {
        Utf16ToUtf8(shown, utf8, true);
    }
    return utf8;
}

QueryProblem Problem(QueryProblem::Kind kind, std::u16string_view word, char16_t character = 0) {
    QueryProblem problem;
    problem.kind = kind;
    problem.word = std::u16string(word);
    problem.character = character;
    return problem;
}

// The first "-" or digit of a term: they belong to the syntax, not to words.
char16_t MisplacedMark(std::u16string_view term) {
    // The result 0 means no mark was found, which lets callers test and keep the mark in one
    // condition.
    for (char16_t u : term) {
        if (u == kExcludeMark || IsDigit(u)) return u;
    }
    return 0;
}

// One word split at U+0020; false with problem set when it breaks the syntax.
bool ParseWord(std::u16string_view word, QueryItem& item, QueryProblem& problem) {
    // The body loses its leading mark, while word stays whole so that problems quote what was
    // typed.
    std::u16string_view body = word;
    if (!body.empty() && body.front() == kExcludeMark) {
        item.excluded = true;
        body.remove_prefix(1);
        // Refuses "-" alone and "--學"; a "-" further in, as in "學-習", is left to MisplacedMark.
        if (body.empty() || body.front() == kExcludeMark) {
            problem = Problem(QueryProblem::kBadExclusion, word);
            return false;
        }
    }
    // Looked for after the "-" is gone, so "-A~B" excludes a near pair as a whole.
    const size_t near = body.find(kNearMark);
    if (near == std::u16string_view::npos) {
        if (char16_t mark = MisplacedMark(body)) {
            problem = Problem(QueryProblem::kBadCharacter, word, mark);
            return false;
        }
        item.kind = QueryItem::kWord;
        item.term = std::u16string(body);
        return true;
    }
    std::u16string_view first = body.substr(0, near);
    std::u16string_view rest = body.substr(near + 1);
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    std::u16string_view second = rest.substr(digits);
    // For "學~20習" the rest is "20習", two digits are taken and second is "習". "學~20" leaves second
    // empty, and "A~B~C" leaves a mark in it; both are refused.
    if (first.empty() || second.empty() || second.find(kNearMark) != std::u16string_view::npos) {
        problem = Problem(QueryProblem::kBadNear, word);
        return false;
    }
    for (std::u16string_view term : {first, second}) {
        if (char16_t mark = MisplacedMark(term)) {
            problem = Problem(QueryProblem::kBadCharacter, word, mark);
            return false;
        }
        if (term.find(u'*') != std::u16string_view::npos) {
            problem = Problem(QueryProblem::kStarInNear, word);
            return false;
        }
    }
    // The default stands only when no digit was typed: "A~0B" keeps distance 0. With digits the
    // value builds up from 0, for "20" as 2, then 20.
    uint32_t distance = digits == 0 ? kDefaultNearDistance : 0;
    for (size_t i = 0; i < digits; ++i) {
        distance = distance * 10 + uint32_t(rest[i] - u'0');
        // Tested after every digit, so a long run of digits stops at the first value over the
        // limit and cannot wrap round to a small one.
        if (distance > kMaxNearDistance) {
            problem = Problem(QueryProblem::kNearTooFar, word);
            return false;
        }
    }
    item.kind = QueryItem::kNear;
    item.term = std::u16string(first);
    item.other = std::u16string(second);
    item.distance = distance;
    return true;
}

}  // namespace

// Decides the path in RunQuery: true sends the items to RunItems, false lets the plain words be
// split and merged there.
bool ParsedQuery::UsesSyntax() const {
    for (const QueryItem& item : items) {
        if (item.excluded || item.kind != QueryItem::kWord) return true;
    }
    return false;
}

// Checks run in a fixed order and the first problem found ends the parse. Whenever problem is set,
// items is empty, so callers never see half a query.
ParsedQuery ParseQuery(std::u16string_view query) {
    ParsedQuery parsed;
    for (char16_t u : query) {
        // Runs over the whole query before it is split, so this problem carries no word, unlike
        // the kBadCharacter of ParseWord. Characters from U+0100 up are not checked here.
        if (u < 0x100 && !IsSyntaxCharacter(u)) {
            parsed.problem = Problem(QueryProblem::kBadCharacter, {}, u);
            return parsed;
        }
    }
    bool empty = true;
    for (char16_t u : query) empty = empty && IsSeparator(u);
    if (empty) {
        parsed.problem.kind = QueryProblem::kEmpty;
        return parsed;
    }
    // The search splits words at U+0020 only (a U+3000 stays inside the word).
    std::vector<std::u16string_view> words;
    size_t start = 0;
    // A query ending in a space gets one more round with start equal to its size, which yields an
    // empty word; after that start is size + 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find(u' ', start);
        if (end == std::u16string_view::npos) end = query.size();
        std::u16string_view word = query.substr(start, end - start);
        // The length is in UTF-16 units and includes the marks and digits of the syntax; a word of
        // exactly kTermBufferUnits passes.
        if (word.size() > size_t(kTermBufferUnits)) {
            parsed.problem = Problem(QueryProblem::kWordTooLong, word);
            return parsed;
        }
        // Leading, trailing and doubled spaces give empty words, which are dropped here so that
        // ParseWord gets at least one character.
        if (!word.empty()) words.push_back(word);
        start = end + 1;
    }
    bool anyWanted = false;
    for (std::u16string_view word : words) {
        QueryItem item;
        if (!ParseWord(word, item, parsed.problem)) {
            parsed.items.clear();
            return parsed;
        }
        anyWanted = anyWanted || !item.excluded;
        parsed.items.push_back(std::move(item));
    }
    // Excluded items only take entries away from what the wanted ones found, so "-學 -習" would have
    // nothing to start from.
    if (!anyWanted) {
        parsed.items.clear();
        parsed.problem.kind = QueryProblem::kOnlyExcluded;
    }
    return parsed;
}

std::string QueryProblem::Message() const {
    const std::string shown = ShortWord(word);
    switch (kind) {
        case kNone:
            return {};
        case kEmpty:
            return "検索する語を入力してください。";
        case kBadCharacter: {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(character));
            std::string text;
            // Spaces and control characters have no visible form and appear as their code alone,
            // such as U+0009; "a" appears as itself with U+0061 beside it.
            if (character > 0x20 && character != 0x7F && !(character >= 0x80 && character < 0xA0)) {
                std::string utf8;
                Utf16ToUtf8(std::u16string_view(&character, 1), utf8, true);
                text = "「" + utf8 + "」(" + code + ")";
            } else {
                text = code;
            }
            return "検索語に使えない文字 " + text + " が含まれています" +
                   (word.empty() ? std::string() : "（「" + shown + "」）") +
                   "。半角の英数字や記号は検索できません。使えるのは「*」「?」と、"
                   "語の頭の「-」（その語を含まない頁：-之）、二語の間の「~」（近くにある二語："
                   "學~習、學~20習）だけです。";
        }
        case kWordTooLong:
            // Gives the size of the full word, although the quoted text may be shortened.
            return "検索語「" + shown + "」が長すぎます（" + std::to_string(word.size()) + "字）。1語は" +
                   std::to_string(kTermBufferUnits) + "字までです。";
        case kOnlyExcluded:
            return "「-」を付けた語（含まない語）だけでは検索できません。探す語も一つ以上入力してください"
                   "（例：學 -習）。";
        case kBadExclusion:
            return "「" + shown + "」：「-」の後にはその頁が含まない語を一つ書きます（例：學 -習）。";
        case kBadNear:
            return "「" + shown + "」：「~」は二つの語の間に一つだけ置きます（例：學~習、學~20習）。";
        case kNearTooFar:
            return "「" + shown + "」：「~」の後の数（二語の間の字数）は" + std::to_string(kMaxNearDistance) +
                   "までです。";
        case kStarInNear:
            return "「" + shown + "」：「~」で結んだ語には「*」を使えません（「?」は使えます）。";
    }
    return {};
}
