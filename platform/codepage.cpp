/*
 * Counts text in CP932 bytes by walking it one character at a time. CharUnits says how many UTF-16
 * units the next character takes, and one shared iconv converter says how many bytes it becomes.
 * Cp932Length adds these up; Cp932Prefix stops where a limit would be passed.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <QtEndian>
#include <cerrno>
#include <mutex>

namespace {

// One converter for the whole program, UTF-16 (host order) to CP932.
class Cp932Converter {
public:
    Cp932Converter() : m_cd(iconv_open("CP932", "UTF-16LE")) {}
    ~Cp932Converter() {
        // iconv_open reports failure as -1, not null, and such a value must not be closed.
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    // Bytes of one character (1 or 2 UTF-16 units) in CP932; 1 when the code page lacks it.
    size_t CharLength(const char16_t* units, size_t count) {
        // ASCII is answered without the lock or iconv.
        if (count == 1 && units[0] < 0x80) return 1;
        // With no converter the length is estimated: 1 for ASCII and for a surrogate pair, 2 for
        // other units.
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return count == 2 ? 1 : (units[0] < 0x80 ? 1 : 2);
        // The descriptor carries conversion state, so one thread at a time may use it.
        std::lock_guard<std::mutex> lock(m_mutex);
        char16_t le[2];
        // The descriptor was opened for UTF-16LE, so the units need that order on any host.
        for (size_t i = 0; i < count; ++i) le[i] = qToLittleEndian(units[i]);
        char* in = reinterpret_cast<char*>(le);
        size_t inLeft = count * 2;
        char out[8];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        // Returns the descriptor to its initial state, so nothing is left over from the character
        // before.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) || inLeft != 0) return 1;
        // A kanji leaves 6 of the 8 bytes free, so the result is 2.
        return sizeof out - outLeft;
    }

private:
    iconv_t m_cd;
    std::mutex m_mutex;
};

Cp932Converter& Converter() {
    static Cp932Converter converter;
    return converter;
}

// Length in UTF-16 units of the character starting at i.
qsizetype CharUnits(const QString& text, qsizetype i) {
    // A lone surrogate counts as one unit, which keeps the walk moving forward.
    return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

}  // namespace

size_t Cp932Length(const QString& text) {
    size_t total = 0;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = CharUnits(text, i);
        total += Converter().CharLength(units + i, static_cast<size_t>(n));
        i += n;
    }
    return total;
}

QString Cp932Prefix(const QString& text, size_t limit) {
    size_t total = 0;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n = CharUnits(text, i);
        const size_t bytes = Converter().CharLength(units + i, static_cast<size_t>(n));
        // Stops at the first character that does not fit, even if a shorter one follows: "孟子" with
        // limit 3 takes 2 bytes, would reach 4, and gives "孟".
        if (total + bytes > limit) break;
        total += bytes;
        i += n;
    }
    return text.left(i);
}
