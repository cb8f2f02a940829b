#!/usr/bin/env python3
"""Writes the comparison benchmark's two corpora, deterministically, from installed Debian
packages only: kjv.txt (one record per verse of the King James Bible, from the bible-kjv
reader over bible-kjv-text) and mixed-<N>mb.txt (about N MiB of records of about 500 bytes:
plain text of the installed documentation under /usr/share/doc, then copies of the Bible whose
words each copy shuffles with its own fixed seed). Records are separated by a line "<REC>".
Bytes outside printable ASCII become blanks, so that every engine's ASCII tokeniser sees the
same words.

    bench_corpora.py OUTPUT_DIR MEGABYTES
"""
import gzip
import os
import random
import re
import subprocess
import sys

SEPARATOR = "\n<REC>\n"
RECORD_BYTES = 500
DOC_SHARE = 0.3  # of the mixed corpus, at most
SEED = 20261218
NON_TEXT = re.compile(rb"[^\x20-\x7e]+")
LONG_WORD = re.compile(r"[A-Za-z0-9]{200,}")


def ascii_text(raw):
    return LONG_WORD.sub(" ", NON_TEXT.sub(b" ", raw).decode("ascii"))


def verses():
    out = subprocess.run(["bible", "-l10000", "Gen1:1-Rev22:21"], check=True,
                         capture_output=True).stdout
    found = []
    for line in out.split(b"\n"):
        match = re.match(rb"^ +\d+ (.*)$", line)
        if match:
            found.append(" ".join(ascii_text(match.group(1)).split()))
    return found


def looks_like_text(raw):
    if not raw or b"\0" in raw[:4096]:
        return False
    sample = raw[:4096]
    printable = sum(1 for b in sample if 32 <= b < 127 or b in (9, 10, 13))
    return printable >= 0.95 * len(sample)


def documentation_files():
    paths = []
    for root, dirs, files in os.walk("/usr/share/doc"):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                paths.append(path)
    return paths


def read_documentation(path):
    try:
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                return f.read()
        if "." in os.path.basename(path) and not path.endswith((".txt", ".md", ".rst")):
            return b""
        with open(path, "rb") as f:
            return f.read()
    except (OSError, EOFError, gzip.BadGzipFile):
        return b""


def chunks(words):
    """Records of about RECORD_BYTES from a sequence of words."""
    record, size = [], 0
    for word in words:
        record.append(word)
        size += len(word) + 1
        if size >= RECORD_BYTES:
            yield " ".join(record)
            record, size = [], 0
    if record:
        yield " ".join(record)


def write_records(path, records):
    with open(path, "w", encoding="ascii") as f:
        f.write(SEPARATOR.join(records))
        f.write("\n")


def mixed_records(bible, target):
    records, size = [], 0
    for path in documentation_files():
        raw = read_documentation(path)
        if not looks_like_text(raw):
            continue
        for record in chunks(ascii_text(raw).split()):
            if size >= DOC_SHARE * target:
                break
            records.append(record)
            size += len(record) + len(SEPARATOR)
        if size >= DOC_SHARE * target:
            break
    bible_words = " ".join(bible).split()
    copy = 0
    while size < target:
        words = list(bible_words)
        random.Random(SEED + copy).shuffle(words)
        for record in chunks(words):
            if size >= target:
                break
            records.append(record)
            size += len(record) + len(SEPARATOR)
        copy += 1
    return records


def main():
    out_dir, megabytes = sys.argv[1], int(sys.argv[2])
    os.makedirs(out_dir, exist_ok=True)
    bible = verses()
    kjv = os.path.join(out_dir, "kjv.txt")
    if not os.path.exists(kjv):
        write_records(kjv + ".part", bible)
        os.replace(kjv + ".part", kjv)
    mixed = os.path.join(out_dir, "mixed-%dmb.txt" % megabytes)
    if not os.path.exists(mixed):
        write_records(mixed + ".part", mixed_records(bible, megabytes << 20))
        os.replace(mixed + ".part", mixed)


if __name__ == "__main__":
    main()
