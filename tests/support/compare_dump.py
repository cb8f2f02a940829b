#!/usr/bin/env python3
"""Compares an index file, as the independent format checker decodes it, with what a test
says it must hold.

    compare_dump.py IXCHECK EXPECTED.json INDEX

EXPECTED.json: {"records": N, "index": {hex key: [[record, position or weight], ...]},
"word_counts": [...] (omitted for a record-level index)}. Prints the first differences and
exits 1 when there are any, 0 when the index holds exactly what was expected.
"""
import json
import subprocess
import sys


def main():
    ixcheck, expected_path, index_path = sys.argv[1:4]
    with open(expected_path) as fh:
        expected = json.load(fh)
    run = subprocess.run([sys.executable, ixcheck, "dump", index_path, "--json"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print("ixcheck dump failed:", run.stdout[-2000:], run.stderr[-2000:])
        return 1
    dump = json.loads(run.stdout)
    problems = []
    if dump["violations"]:
        problems.append("%d format violations, first: %s"
                        % (dump["violations"], dump["violation_list"][:3]))
    if dump["records"] != expected["records"]:
        problems.append("records %d, expected %d" % (dump["records"], expected["records"]))
    got, want = dump["index"], expected["index"]
    for key in sorted(set(got) | set(want)):
        if got.get(key) != want.get(key):
            g, w = got.get(key), want.get(key)
            problems.append("key %s: %s postings, expected %s; first got %s, want %s"
                            % (bytes.fromhex(key), None if g is None else len(g),
                               None if w is None else len(w), (g or [])[:4], (w or [])[:4]))
    if "word_counts" in expected and dump["word_counts"] != expected["word_counts"]:
        problems.append("word counts differ: %d entries, expected %d"
                        % (len(dump["word_counts"]), len(expected["word_counts"])))
    for line in problems[:20]:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
