#!/usr/bin/env python3
"""Lines per routine in C++ sources: prints `lines file:line name` for every
function body, longest first, optionally only those over a limit.

    tools/routine_lines.py [--over N] FILE...

A routine is a brace block at file or namespace level whose header ends in
`)` (or `) const`, `) noexcept`, ...); its length runs from the line of its
name to the closing brace.  Comments, strings and character literals are
blanked first, so braces inside them do not count.
"""
import re
import sys


def blank(text):
    """The text with comments, strings and char literals replaced by spaces
    (line breaks kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


HEADER_END = re.compile(r"\)\s*(const|noexcept|override|final|\s)*(->[^{;]*)?$")
NAME = re.compile(r"([A-Za-z_][\w:~]*(?:operator\s*\S+)?)\s*\($")


def routines(path):
    text = blank(open(path, encoding="utf-8").read())
    depth_kinds = []  # per open brace: 'ns' (namespace/extern/struct) or 'fn'/'blk'
    found = []
    start = 0  # offset just after the last ; { or } at routine level
    i = 0
    while i < len(text):
        c = text[i]
        if c == "{":
            in_fn = any(k == "fn" for k in depth_kinds)
            head = text[start:i]
            kind = "blk"
            if not in_fn:
                h = head.rstrip()
                # Strip a constructor's initialiser list.
                m = re.search(r"\)\s*:\s*[\w:]+\s*[({]", h)
                hh = h[: m.start() + 1] if m else h
                if HEADER_END.search(hh) and not re.search(r"\b(namespace|struct|class|enum|union)\b[^(]*$", hh):
                    p = hh.find("(")
                    nm = NAME.search(hh[: p + 1]) if p >= 0 else None
                    if nm and nm.group(1) not in ("if", "for", "while", "switch", "return", "sizeof"):
                        kind = "fn"
                        line = text.count("\n", 0, start + nm.start(1) - (len(head) - len(head.lstrip())) + (len(head) - len(head.lstrip()))) + 1
                        found.append([nm.group(1), line, None])
                elif re.search(r"\b(namespace|extern\s*\"|struct|class|union|enum)\b", hh):
                    kind = "ns"
            depth_kinds.append(kind)
            start = i + 1
        elif c == "}":
            kind = depth_kinds.pop() if depth_kinds else "blk"
            if kind == "fn":
                for r in reversed(found):
                    if r[2] is None:
                        r[2] = text.count("\n", 0, i) + 1
                        break
            if not any(k == "fn" for k in depth_kinds):
                start = i + 1
        elif c == ";" and not any(k == "fn" for k in depth_kinds):
            start = i + 1
        elif c == "#" and not any(k == "fn" for k in depth_kinds):
            j = text.find("\n", i)
            while j > 0 and text[j - 1] == "\\":
                j = text.find("\n", j + 1)
            i = len(text) if j < 0 else j
            start = i
            continue
        i += 1
    for name, first, last in found:
        # The routine starts at the line holding its name.
        yield name, first, (last - first + 1) if last else 0


def main(argv):
    over = 0
    if len(argv) > 1 and argv[0] == "--over":
        over = int(argv[1])
        argv = argv[2:]
    rows = []
    for path in argv:
        for name, line, n in routines(path):
            if n > over:
                rows.append((n, f"{path}:{line}", name))
    for n, where, name in sorted(rows, key=lambda r: (-r[0], r[1])):
        print(f"{n:5d} {where} {name}")


if __name__ == "__main__":
    main(sys.argv[1:])
