// Term lookup: one cursor per indexed character of the term, moved in step
// over the posting lists until all stand on one entry, then matched by
// positions inside it.
#include <algorithm>
#include <array>

#include "text/codeconverter.h"
#include "search/index.h"

namespace {

constexpr int kMaxCursors = kTermBufferUnits;
constexpr int64_t kNone = -1;
// When the two shortest lists of a term differ in length by at most this
// factor, they are merged rather than leapfrogged.
constexpr uint64_t kLikeLength = 8;
// With three or more lists, only when the shortest has at least this many
// blocks: short lists often gather in a few books (simplified forms, say),
// which the leapfrog passes by skip points while a merge reads every record,
// and the longer lists then move rarely anyway.
constexpr uint64_t kDenseBlocks = 8;

bool IsQuestion(uint32_t cp) {
    return cp == u'?' || cp == 0xFF1F;
}

// The positions of a record that lies inside one block, read as a cursor reads
// them. A cursor set on the record by StartRecordAt reads them too, but the
// two-character lookups run a tenth to a quarter slower on it.
struct InBlockRecord {
    const uint8_t* p;
    uint32_t bytesLeft;
    bool failed = false;

    uint32_t ReadPosition() {
        const uint32_t size = PostingCursor::NumberSize(*p);
        if (size > bytesLeft) {  // the number runs past its record
            failed = true;
            bytesLeft = 0;
            return 0;
        }
        const uint32_t value = PostingCursor::Decode(p, size);
        p += size;
        bytesLeft -= size;
        return value;
    }
    bool Failed() const { return failed; }
};

// The record headers of one list, read in runs ahead of a merge, so that the
// merge itself compares plain numbers.
struct HeaderRun {
    static constexpr int kRecords = 128;
    static constexpr int kSpanning = 16;
    std::array<uint32_t, kRecords> entry;
    // Where the record's positions lie: in one block (bytes, length), or,
    // when they run on into the next block, bytes is null and length numbers
    // the copy of the cursor standing on the record in spanning.
    std::array<const uint8_t*, kRecords> bytes;
    std::array<uint32_t, kRecords> length;
    std::array<PostingCursor, kSpanning> spanning;
    int n = 0;         // records in the run
    int next = 0;      // the first record the merge has not passed
    bool more = true;  // the list goes on after the run, from the record the cursor stands on

    // Reads the next run; false when the list has ended or broken off.
    bool Fill(PostingCursor& cursor) {
        n = 0;
        next = 0;
        size_t written = 0;
        int nSpanning = 0;
        while (more && written < kRecords) {
            cursor.ReadRecordsInBlock(entry.data(), bytes.data(), length.data(), written, kRecords, more);
            if (!more || written == kRecords) break;
            if (cursor.UnreadInBlock() != nullptr) continue;  // it went on into the next block
            if (nSpanning == kSpanning) break;
            // The cursor stands on a record whose positions run on into the next block.
            entry[written] = cursor.entryNo;
            bytes[written] = nullptr;
            spanning[nSpanning] = cursor;
            length[written] = nSpanning++;
            ++written;
            if (!cursor.NextRecord()) more = false;
        }
        n = int(written);
        return n > 0;
    }

    // The copy of the cursor standing on record i when its positions run on
    // into the next block; null when they lie in one.
    const PostingCursor* Spanning(int i) const { return bytes[i] != nullptr ? nullptr : &spanning[length[i]]; }

    // Sets cursor to read the positions of record i.
    void Place(int i, PostingCursor& cursor) const {
        if (bytes[i] != nullptr) {
            cursor.StartRecordAt(bytes[i], length[i]);
        } else {
            cursor = *Spanning(i);
        }
    }
};

// Every indexed character of the term becomes a cursor. Its aligned position
// (occurrence + toEnd) is where the term's last position would stand if this
// occurrence belonged to a match, so the cursors of one "*"-free segment agree
// on it. Segments without an indexed character ("?" only) hold no cursor and
// take part only through the positions they occupy.
struct TermLookup {
    int nCursors = 0;
    int nSegments = 0;
    std::array<int32_t, kMaxCursors> slot;
    std::array<uint32_t, kMaxCursors> toEnd;
    std::array<int, kMaxCursors + 1> segBegin;  // first cursor of segment k; segBegin[nSegments] = nCursors
    std::array<PostingCursor, kMaxCursors> cursor;
    std::array<int64_t, kMaxCursors> aligned;
    // A list the lookup read broke off (or left its data file) before the lookup was
    // done: what it found may be short of the answer.
    bool broken = false;

    // Normalises the term ("*" runs and leading "*" do not count), drops
    // characters without a slot and plans the cursors. False when the term
    // cannot have hits.
    bool Plan(const CIndex& index, std::u16string_view term, bool useVariants) {
        std::array<uint32_t, kMaxCursors> relpos;
        uint32_t pos = 0;
        int segmentStart = 0;
        for (size_t i = 0; i < term.size();) {
            size_t units = 1;
            uint32_t cp = CodePointAt(term, i, units);
            i += units;
            if (cp == u'*') {
                if (nCursors > segmentStart) segBegin[nSegments++] = segmentStart;
                segmentStart = nCursors;
            } else if (IsQuestion(cp)) {
                ++pos;
            } else {
                int32_t s = CharToSlot(cp);
                if (s < 0) continue;
                if (useVariants) index.FoldVariant(cp, s);
                if (index.FirstBlock(s) == 0xFFFFFFFFu) return false;
                slot[nCursors] = s;
                relpos[nCursors] = pos++;
                ++nCursors;
            }
        }
        if (nCursors > segmentStart) segBegin[nSegments++] = segmentStart;
        segBegin[nSegments] = nCursors;
        for (int c = 0; c < nCursors; ++c) toEnd[c] = pos - relpos[c] - 1;
        return nCursors > 0;
    }

    bool AnyFailed() const {
        for (int c = 0; c < nCursors; ++c) {
            if (cursor[c].Failed()) return true;
        }
        return false;
    }

    // Moves the cursor to its next occurrence in the entry; false when it has
    // none. A cursor that fails has no bytes left, so the next step stops.
    bool Step(int c) {
        if (cursor[c].bytesLeft == 0) return false;
        aligned[c] += cursor[c].ReadPosition();
        return true;
    }

    // Moves the cursors of segment k to their first common aligned position at
    // or after bound; false when the entry has none.
    bool Align(int k, int64_t bound) {
        int64_t target = bound;
        for (;;) {
            bool raised = false;
            for (int c = segBegin[k]; c < segBegin[k + 1]; ++c) {
                while (aligned[c] < target) {
                    if (!Step(c)) return false;
                }
                if (aligned[c] > target) {
                    target = aligned[c];
                    raised = true;
                }
            }
            if (!raised) return true;
        }
    }

    // The first occurrence of segment k at or after bound from which every
    // later segment follows in order, each at most kStarGap after the one
    // before; kNone when the entry has no more. Bounds of one segment only
    // rise while an entry is matched, so every cursor moves forward only.
    int64_t NextChain(int k, int64_t bound) {
        for (;;) {
            if (!Align(k, bound)) return kNone;
            int64_t x = aligned[segBegin[k]];
            if (k + 1 == nSegments) return x;
            int64_t y = NextChain(k + 1, x);
            if (y == kNone) return kNone;
            if (y - x <= kStarGap) return x;
            bound = y - kStarGap;  // earlier occurrences of k are as far from y
        }
    }

    uint32_t CountHits() {
        for (int c = 0; c < nCursors; ++c) {
            aligned[c] = int64_t(toEnd[c]) + cursor[c].ReadPosition();
        }
        if (AnyFailed()) return 0;
        uint32_t hits = 0;
        for (int64_t x = NextChain(0, 0); x != kNone; x = NextChain(0, x + 1)) ++hits;
        return hits;
    }

    // One cursor: every position of every record is a hit (a zero distance
    // too), so the positions are counted, not decoded.
    void RunOne(std::vector<uint32_t>& entries, std::vector<uint32_t>& counts) {
        size_t n = 0;
        size_t room = 64;
        entries.resize(room);
        counts.resize(room);
        while (!cursor[0].Failed() && cursor[0].CountRecords(entries.data(), counts.data(), n, room)) {
            room *= 2;
            entries.resize(room);
            counts.resize(room);
        }
        entries.resize(n);
        counts.resize(n);
    }

    // One cursor, only the candidate entries: the cursor moves to each in turn.
    void RunOneWithin(const std::vector<uint32_t>& candidates, std::vector<uint32_t>& entries,
                      std::vector<uint32_t>& counts) {
        PostingCursor& cur = cursor[0];
        for (uint32_t target : candidates) {
            if (!cur.SkipTo(target)) return;  // the list has ended or broken off
            if (cur.entryNo != target) continue;
            uint32_t hits = cur.CountPositions();
            if (cur.Failed()) return;
            entries.push_back(target);
            counts.push_back(hits);
        }
    }

    // within: rising entries the result is limited to (null: every entry).
    void Run(const CIndex& index, const std::vector<uint32_t>* within, std::vector<uint32_t>& entries,
             std::vector<uint32_t>& counts) {
        Walk(index, within, entries, counts);
        if (AnyFailed()) broken = true;
    }

    void Walk(const CIndex& index, const std::vector<uint32_t>* within, std::vector<uint32_t>& entries,
              std::vector<uint32_t>& counts) {
        for (int c = 0; c < nCursors; ++c) {
            index.StartCursor(slot[c], cursor[c], index.KeepsSkipPoints());
            cursor[c].ReadEntryHeader();
        }
        if (within != nullptr && within->empty()) return;
        if (nCursors == 1) {
            if (within != nullptr) {
                if (!cursor[0].Failed()) RunOneWithin(*within, entries, counts);
            } else {
                RunOne(entries, counts);
            }
            return;
        }
        if (AnyFailed()) return;
        // Leapfrog: the cursors in turn move to the target entry or past it,
        // which then becomes the target, until all stand on one entry. The
        // shortest list leads and the longer ones move only when every shorter
        // one holds the target, so they move in long strides and jump over
        // records by their skip points. Every entry that all lists hold is
        // visited, in rising order, whatever the order of turns.
        std::array<int, kMaxCursors> turn;
        std::array<uint64_t, kMaxCursors> blocks;
        for (int c = 0; c < nCursors; ++c) {
            turn[c] = c;
            blocks[c] = index.ChainBlocks(slot[c]);
        }
        std::stable_sort(turn.begin(), turn.begin() + nCursors,
                         [&](int a, int b) { return blocks[a] < blocks[b]; });
        if (within == nullptr && index.MergesLikeLists() &&
            (nCursors == 2 || blocks[turn[0]] >= kDenseBlocks) &&
            blocks[turn[1]] <= kLikeLength * blocks[turn[0]]) {
            if (slot[turn[0]] != slot[turn[1]]) {
                MergeRuns(turn, entries, counts);
                return;
            }
            if (nCursors == 2) {
                RunPair(entries, counts);
                return;
            }
        }
        // The candidates, when given, lead: a target that is no candidate moves
        // on to the next candidate.
        size_t next = 0;  // the first candidate not behind the target
        auto toCandidate = [&](uint64_t& target) {
            if (within == nullptr) return true;
            const auto& c = *within;
            if (next < c.size() && c[next] < target) {
                next = size_t(std::lower_bound(c.begin() + next, c.end(), target) - c.begin());
            }
            if (next == c.size()) return false;
            target = c[next];
            return true;
        };
        uint64_t target = within != nullptr ? (*within)[0] : cursor[turn[0]].entryNo;
        for (int t = within != nullptr ? 0 : 1;;) {
            if (t == nCursors) {  // all stand on the target
                uint32_t hits = CountHits();
                if (AnyFailed()) return;  // a record that breaks off is not trusted
                if (hits > 0) {
                    entries.push_back(uint32_t(target));
                    counts.push_back(hits);
                }
                ++target;
                t = 0;
                if (!toCandidate(target)) return;
            }
            PostingCursor& cur = cursor[turn[t]];
            if (!cur.SkipTo(target)) return;  // the list has ended or broken off
            if (cur.entryNo == target) {
                ++t;
            } else {  // a new target: the shortest list moves first
                target = cur.entryNo;
                if (within != nullptr) {
                    if (!toCandidate(target)) return;
                    t = 0;
                } else {
                    t = t == 0 ? 1 : 0;
                }
            }
        }
    }

    // One list twice, as the whole term ("不?不", "不*不"): the leapfrog would
    // read every record of it twice, and the two cursors meet on every one,
    // so they move in step. Positions are read exactly as far as CountHits
    // reads them, and a list that ends or breaks off ends the walk, so the
    // result is the leapfrog's.
    void RunPair(std::vector<uint32_t>& entries, std::vector<uint32_t>& counts) {
        if (nSegments == 1) {
            RunTwice(entries, counts);
            return;
        }
        PostingCursor& a = cursor[0];
        PostingCursor& b = cursor[1];
        for (;;) {
            if (a.entryNo < b.entryNo) {
                if (!a.NextRecord()) return;
            } else if (b.entryNo < a.entryNo) {
                if (!b.NextRecord()) return;
            } else {
                const uint32_t hits = CountHits();
                if (a.Failed() || b.Failed()) return;  // a record that breaks off is not trusted
                if (hits > 0) {
                    entries.push_back(a.entryNo);
                    counts.push_back(hits);
                }
                if (!a.NextRecord() || !b.NextRecord()) return;
            }
        }
    }

    // One list twice, without "*": both cursors would stand on every record,
    // so one cursor reads the headers and two readers the positions of each.
    void RunTwice(std::vector<uint32_t>& entries, std::vector<uint32_t>& counts) {
        PostingCursor& c = cursor[0];
        for (;;) {
            const uint8_t* p = c.UnreadInBlock();
            bool failed = false;
            const uint32_t hits = PairHitsAt(p, c.bytesLeft, &c, p, c.bytesLeft, &c, failed);
            if (failed) {  // a record that breaks off is not trusted
                broken = true;
                return;
            }
            if (hits > 0) {
                entries.push_back(c.entryNo);
                counts.push_back(hits);
            }
            if (!c.NextRecord()) return;
        }
    }

    // The two shortest lists, of like length and not one list twice, are
    // merged by runs of headers: the entries of both runs are intersected
    // without branching on their order. Every entry both hold is then the
    // target the leapfrog would give the longer lists in turn, longest last,
    // and the records all hold are matched by positions. The records are
    // read in the leapfrog's order and as far as it reads them, and a list
    // that ends or breaks off ends the merge where it ends the leapfrog.
    // Kept out of Run: its runs take some 8 KB of stack, which slowed the
    // leapfrog in the same frame by a tenth.
    [[gnu::noinline]] void MergeRuns(const std::array<int, kMaxCursors>& turn, std::vector<uint32_t>& entries,
                                     std::vector<uint32_t>& counts) {
        // Two cursors keep the order of the term, which PairHits reads them in.
        const int first = nCursors == 2 ? 0 : turn[0];
        const int second = nCursors == 2 ? 1 : turn[1];
        // The runs read the headers; cursor[first] and cursor[second] are then
        // set on each record all lists hold, to read its positions.
        PostingCursor readA = cursor[first];
        PostingCursor readB = cursor[second];
        HeaderRun ra;
        HeaderRun rb;
        std::array<uint16_t, HeaderRun::kRecords + 1> matchA;
        std::array<uint16_t, HeaderRun::kRecords + 1> matchB;
        const bool pair = nCursors == 2 && nSegments == 1;
        for (;;) {
            if ((ra.next == ra.n && !ra.Fill(readA)) || (rb.next == rb.n && !rb.Fill(readB))) {
                broken = broken || readA.Failed() || readB.Failed();
                return;
            }
            int i = ra.next;
            int j = rb.next;
            int k = 0;
            while (i < ra.n && j < rb.n) {
                const uint32_t x = ra.entry[i];
                const uint32_t y = rb.entry[j];
                matchA[k] = uint16_t(i);
                matchB[k] = uint16_t(j);
                k += x == y;
                i += x <= y;
                j += y <= x;
            }
            if (pair) {
                for (int m = 0; m < k; ++m) {
                    bool failed = false;
                    const uint32_t hits = RecordHits(ra, matchA[m], rb, matchB[m], failed);
                    if (failed) {  // a record that breaks off is not trusted
                        broken = true;
                        return;
                    }
                    if (hits > 0) {
                        entries.push_back(ra.entry[matchA[m]]);
                        counts.push_back(hits);
                    }
                }
            } else {
                for (int m = 0; m < k; ++m) {
                    const uint32_t entry = ra.entry[matchA[m]];
                    bool ended = false;
                    if (!OthersReach(turn, entry, ended)) {
                        if (ended) return;  // a list has ended or broken off
                        continue;
                    }
                    ra.Place(matchA[m], cursor[first]);
                    rb.Place(matchB[m], cursor[second]);
                    const uint32_t hits = CountHits();
                    if (AnyFailed()) return;  // a record that breaks off is not trusted
                    if (hits > 0) {
                        entries.push_back(entry);
                        counts.push_back(hits);
                    }
                }
            }
            ra.next = i;
            rb.next = j;
        }
    }

    // Moves the lists after the two shortest to entry in turn, as long as each
    // holds it; false when one does not, with ended set when it has ended or
    // broken off first.
    bool OthersReach(const std::array<int, kMaxCursors>& turn, uint32_t entry, bool& ended) {
        for (int t = 2; t < nCursors; ++t) {
            PostingCursor& cur = cursor[turn[t]];
            if (!cur.SkipTo(entry)) {
                ended = true;
                return false;
            }
            if (cur.entryNo != entry) return false;
        }
        return true;
    }

    // PairHits for record i of run ra and record j of run rb.
    uint32_t RecordHits(HeaderRun& ra, int i, HeaderRun& rb, int j, bool& failed) {
        const uint8_t* pa = ra.bytes[i];
        const uint8_t* pb = rb.bytes[j];
        if (pa != nullptr && pb != nullptr) {
            const uint32_t la = ra.length[i];
            const uint32_t lb = rb.length[j];
            const uint32_t sa = PostingCursor::NumberSize(*pa);
            const uint32_t sb = PostingCursor::NumberSize(*pb);
            if (sa == la && sb == lb) {  // one position each, the commonest case
                return int64_t(toEnd[0]) + PostingCursor::Decode(pa, sa) ==
                       int64_t(toEnd[1]) + PostingCursor::Decode(pb, sb);
            }
        }
        return PairHitsAt(pa, ra.length[i], ra.Spanning(i), pb, rb.length[j], rb.Spanning(j), failed);
    }

    // PairHits for two records, each read in place from its position bytes
    // when they lie in one block (pa, la), else through a copy of the cursor
    // standing on it (ca).
    uint32_t PairHitsAt(const uint8_t* pa, uint32_t la, const PostingCursor* ca, const uint8_t* pb,
                        uint32_t lb, const PostingCursor* cb, bool& failed) {
        auto withB = [&](auto& a) {
            if (pb != nullptr) {
                InBlockRecord b{pb, lb};
                return Finished(PairHits(a, b), a, b, failed);
            }
            PostingCursor b = *cb;
            return Finished(PairHits(a, b), a, b, failed);
        };
        if (pa != nullptr) {
            InBlockRecord a{pa, la};
            return withB(a);
        }
        PostingCursor a = *ca;
        return withB(a);
    }

    template <class A, class B>
    static uint32_t Finished(uint32_t hits, const A& a, const B& b, bool& failed) {
        failed = a.Failed() || b.Failed();
        return hits;
    }

    // CountHits for two cursors in one segment: the distinct aligned
    // positions both records hold.
    template <class A, class B>
    uint32_t PairHits(A& a, B& b) {
        int64_t x = int64_t(toEnd[0]) + a.ReadPosition();
        int64_t y = int64_t(toEnd[1]) + b.ReadPosition();
        if (a.Failed() || b.Failed()) return 0;
        uint32_t hits = 0;
        for (;;) {
            if (x < y) {
                if (a.bytesLeft == 0) return hits;
                x += a.ReadPosition();
            } else if (y < x) {
                if (b.bytesLeft == 0) return hits;
                y += b.ReadPosition();
            } else {
                ++hits;
                // Both move past the hit, the first cursor first.
                const int64_t hit = x;
                while (x <= hit) {
                    if (a.bytesLeft == 0) return hits;
                    x += a.ReadPosition();
                }
                while (y <= hit) {
                    if (b.bytesLeft == 0) return hits;
                    y += b.ReadPosition();
                }
            }
        }
    }
};

}  // namespace

void CIndex::MatchTerm(std::u16string_view term, bool useVariants, std::vector<uint32_t>& entries,
                       std::vector<uint32_t>& counts, const std::vector<uint32_t>* within) const {
    entries.clear();
    counts.clear();
    // Longer words are refused by CheckQuery; the cursor state is fixed in size.
    if (!IsOpen() || term.size() > size_t(kTermBufferUnits)) return;
    TermLookup lookup;
    if (!lookup.Plan(*this, term, useVariants)) return;
    // Looking only at the candidates finds what the whole lookup finds among
    // them as long as nothing in the lists breaks off: on a damaged list the
    // whole lookup stops where it breaks, wherever the candidates lie.
    if (within != nullptr) {
        for (int c = 0; c < lookup.nCursors; ++c) {
            if (!IsSoundList(lookup.slot[c])) {
                within = nullptr;
                break;
            }
        }
    }
    lookup.Run(*this, within, entries, counts);
    if (lookup.broken && m_brokenWord.empty()) Utf16ToUtf8(term, m_brokenWord, true);
}

uint64_t CIndex::TermCost(std::u16string_view term, bool useVariants) const {
    if (!IsOpen() || term.size() > size_t(kTermBufferUnits)) return 0;
    TermLookup lookup;
    if (!lookup.Plan(*this, term, useVariants)) return 0;
    uint64_t cost = UINT64_MAX;
    for (int c = 0; c < lookup.nCursors; ++c) {
        cost = std::min<uint64_t>(cost, ChainBlocks(lookup.slot[c]));
    }
    return cost;
}

bool CIndex::IsSoundList(int32_t slot) const {
    SkipPoints& known = m_skipPoints[slot];
    if (known.sound < 0) {
        // Everything a lookup can read: every header, every position, every link, up to the last entry.
        PostingCursor cursor;
        known.sound = 0;
        if (StartCursor(slot, cursor)) {
            cursor.ReadEntryHeader();
            std::vector<uint32_t> entries(1024), counts(1024);
            for (;;) {
                size_t n = 0;
                if (cursor.Failed() || !cursor.CountRecords(entries.data(), counts.data(), n, entries.size()))
                    break;
            }
            known.sound = !cursor.Failed() && cursor.entryNo == cursor.lastEntry ? 1 : 0;
        }
    }
    return known.sound == 1;
}
