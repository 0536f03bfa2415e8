#include "tools/cli/concordance.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "search/codeconverter.h"

namespace {

constexpr std::string_view kHitOpen = "<b style='color:red;background:#D9D9D9;'>";

std::string TagName(std::string_view tag) {  // tag without "<" and ">"
    size_t i = tag.starts_with('/') ? 1 : 0;
    std::string name;
    for (; i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])); ++i)
        name.push_back(char(std::tolower(static_cast<unsigned char>(tag[i]))));
    return name;
}

bool BreaksText(const std::string& name) {
    static const char* const kBreaking[] = {"br", "p",  "h1", "h2",    "h3",  "h4",    "h5", "h6",
                                            "td", "tr", "th", "title", "div", "table", "li", "center"};
    return std::any_of(std::begin(kBreaking), std::end(kBreaking), [&](const char* b) { return name == b; });
}

// The character an entity names, or 0 when it is not one we know.
uint32_t EntityValue(std::string_view entity) {
    if (entity == "amp") return '&';
    if (entity == "lt") return '<';
    if (entity == "gt") return '>';
    if (entity == "quot") return '"';
    if (entity == "apos") return '\'';
    if (entity == "nbsp") return ' ';
    if (entity.size() < 2 || entity[0] != '#') return 0;
    bool hex = entity[1] == 'x' || entity[1] == 'X';
    std::string_view digits = entity.substr(hex ? 2 : 1);
    uint32_t value = 0;
    for (char c : digits) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : hex && std::isxdigit(static_cast<unsigned char>(c))
                    ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                    : -1;
        if (d < 0 || value > 0x10FFFF) return 0;
        value = value * (hex ? 16 : 10) + uint32_t(d);
    }
    return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) ? value : 0;
}

size_t Utf8Length(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
}

class TextCollector {
public:
    void AddChar(std::string_view c, bool marked) {
        if (c == " " || c == "\t" || c == "\r" || c == "\n") {
            if (m_text.chars.empty() || m_text.chars.back() == " ") return;
            c = " ";
            marked = false;
        }
        m_text.chars.emplace_back(c);
        m_text.marked.push_back(marked);
    }
    MarkedText Finish() {
        if (!m_text.chars.empty() && m_text.chars.back() == " ") {
            m_text.chars.pop_back();
            m_text.marked.pop_back();
        }
        return std::move(m_text);
    }

private:
    MarkedText m_text;
};

}  // namespace

MarkedText TextOfRenderedPage(std::string_view html) {
    TextCollector text;
    std::vector<bool> bold;  // open <b> elements: true for hit markup
    auto marked = [&] { return std::find(bold.begin(), bold.end(), true) != bold.end(); };
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::string_view::npos) break;
            std::string_view tag = html.substr(i, end + 1 - i);
            std::string name = TagName(tag.substr(1, tag.size() - 2));
            bool closing = tag.size() > 1 && tag[1] == '/';
            if ((name == "style" || name == "script") && !closing) {  // not text: skip to its end
                size_t close = html.find(name == "style" ? "</style>" : "</script>", end + 1);
                i = close == std::string_view::npos ? html.size() : close;
                continue;
            }
            if (name == "b" && closing) {
                if (!bold.empty()) bold.pop_back();
            } else if (name == "b") {
                bold.push_back(tag == kHitOpen);
            } else if (BreaksText(name)) {
                text.AddChar(" ", false);
            }
            i = end + 1;
            continue;
        }
        if (c == '&') {
            size_t semicolon = html.find(';', i);
            if (semicolon != std::string_view::npos && semicolon - i <= 10) {
                if (uint32_t value = EntityValue(html.substr(i + 1, semicolon - i - 1))) {
                    std::u16string unit;
                    AppendUtf16(unit, value);
                    std::string utf8;
                    Utf16ToUtf8(unit, utf8, true);
                    text.AddChar(utf8, marked());
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), html.size() - i);
        text.AddChar(html.substr(i, length), marked());
        i += length;
    }
    return text.Finish();
}

std::vector<std::string> ConcordanceLines(const MarkedText& text, size_t context, const MarkStyle& style) {
    struct Run {
        size_t begin, end;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < text.chars.size(); ++i) {
        if (!text.marked[i]) continue;
        if (!runs.empty() && runs.back().end == i)
            runs.back().end = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    std::vector<std::string> lines;
    for (size_t r = 0; r < runs.size();) {
        size_t begin = runs[r].begin, end = runs[r].end;
        for (++r; r < runs.size() && runs[r].begin - end <= context; ++r) end = runs[r].end;
        size_t from = begin > context ? begin - context : 0;
        size_t to = std::min(text.chars.size(), end + context);
        std::string line = from > 0 ? "…" : "";
        for (size_t i = from; i < to; ++i) {
            bool opens = text.marked[i] && (i == from || !text.marked[i - 1]);
            bool closes = text.marked[i] && (i + 1 == to || !text.marked[i + 1]);
            if (opens) line += style.open;
            line += text.chars[i];
            if (closes) line += style.close;
        }
        if (to < text.chars.size()) line += "…";
        lines.push_back(std::move(line));
    }
    return lines;
}
