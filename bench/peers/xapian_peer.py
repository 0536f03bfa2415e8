"""Xapian with CJK n-grams as a peer of the benchmark (Debian package python3-xapian).

One document per page (document id = entry + 1), indexed by Xapian's TermGenerator
with FLAG_CJK_NGRAM: every CJK character a positional unigram, every pair a bigram.
The exported text gives each character, punctuation and line feeds included, one
position, as quvo's index does; the term generator skips punctuation without a
position, so each run of characters it indexes is placed at its own position in the
text (set_termpos) and a phrase never joins characters across a comma or a line.

A literal word is a phrase of its unigrams (a single character, its unigram); with
variants each character is the OR of its variant forms. "?" and "*" have no
equivalent in Xapian's query language, so such queries are not run.
"""
import os
import shutil

import xapian


def _indexes_alone(ch):
    """Whether the term generator turns ch on its own into the unigram ch."""
    doc = xapian.Document()
    tg = xapian.TermGenerator()
    tg.set_flags(xapian.TermGenerator.FLAG_CJK_NGRAM)
    tg.set_document(doc)
    tg.index_text(ch)
    terms = [t.term.decode("utf-8") for t in doc.termlist()]
    return terms == [ch] and ord(ch) >= 0x2E80


class XapianPeer:
    def __init__(self, db_path):
        self.db_path = db_path
        self.db = None
        self.unigram = {}  # character -> whether it is indexed as a unigram

    def is_unigram(self, ch):
        known = self.unigram.get(ch)
        if known is None:
            known = self.unigram[ch] = _indexes_alone(ch)
        return known

    def build(self, pages):
        """Indexes entry -> text; returns nothing. Replaces any database at db_path."""
        shutil.rmtree(self.db_path, ignore_errors=True)
        db = xapian.WritableDatabase(self.db_path, xapian.DB_CREATE_OR_OVERWRITE)
        tg = xapian.TermGenerator()
        tg.set_flags(xapian.TermGenerator.FLAG_CJK_NGRAM)
        for entry in sorted(pages):
            text = pages[entry]
            doc = xapian.Document()
            tg.set_document(doc)
            start = None
            for i, ch in enumerate(text + "\n"):
                if self.is_unigram(ch):
                    if start is None:
                        start = i
                    continue
                if start is not None:
                    tg.set_termpos(start)  # the run's first unigram stands at start + 1
                    tg.index_text(text[start:i])
                    start = None
            db.replace_document(entry + 1, doc)
        db.commit()
        db.close()

    def open(self):
        self.db = xapian.Database(self.db_path)
        self.enquire = xapian.Enquire(self.db)
        self.enquire.set_weighting_scheme(xapian.BoolWeight())  # all pages, no ranking
        self.enquire.set_docid_order(xapian.Enquire.ASCENDING)

    def size_bytes(self):
        return sum(os.path.getsize(os.path.join(self.db_path, f)) for f in os.listdir(self.db_path))

    def query(self, query, variants):
        """The Xapian query of a benchmark query, None when it has none."""
        words = []
        for word in query.words:
            if not word.segments:
                continue
            if not word.literal:
                return None
            chars = []
            for c in word.chars():
                forms = variants.alternatives(c) if (query.variants and variants) else [c]
                forms = [f for f in forms if self.is_unigram(f)]
                if not forms:
                    return None  # punctuation and other characters it does not index
                terms = [xapian.Query(f) for f in forms]
                chars.append(terms[0] if len(terms) == 1 else xapian.Query(xapian.Query.OP_OR, terms))
            words.append(chars[0] if len(chars) == 1
                         else xapian.Query(xapian.Query.OP_PHRASE, chars, len(chars)))
        if not words:
            return None
        op = xapian.Query.OP_OR if query.any else xapian.Query.OP_AND
        return words[0] if len(words) == 1 else xapian.Query(op, words)

    def run(self, xq):
        """The entries of the pages that match."""
        self.enquire.set_query(xq)
        mset = self.enquire.get_mset(0, self.db.get_doccount())
        return {m.docid - 1 for m in mset}
