#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (corpus/<target>/seed_*).

Each seed is a short operation sequence in the driver's input format (see
fuzz_driver.cpp): an opcode byte, then its arguments.  Reproducers of faults
live next to the seeds as repro_* files and are never regenerated."""
import os
import struct

OPS = ["create", "create_def", "destroy", "add_par", "append", "set_par", "rem_par", "clear",
       "get_line", "query", "set_sel", "scroll", "callback", "suspend", "set_attr", "set_font",
       "win_set_font", "colors", "setting", "reset", "move", "pointer", "char", "type", "menu",
       "focus", "paint", "destroy_win", "raw_event", "clipboard", "char_width", "fail", "active",
       "insert_text", "preedit"]
OP = {n: i for i, n in enumerate(OPS)}

WRAP = 0x0002


def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def text(s):
    b = s.encode("utf-8", "surrogateescape") if isinstance(s, str) else s
    assert len(b) < 0xF0
    return u8(len(b)) + b


def create(attrs=WRAP, font=1, margin_sel=150, limit_sel=0, win=0):
    return u8(OP["create"]) + u8(win) + u8(0) + u16(attrs) + u8(font) + u8(margin_sel) + u8(limit_sel)


def add_par(t, par=210, h=0):
    return u8(OP["add_par"]) + u8(h) + u8(par) + text(t)


def append(t, par=0, h=0):
    return u8(OP["append"]) + u8(h) + u8(par) + text(t)


def set_par(t, par=0, h=0):
    return u8(OP["set_par"]) + u8(h) + u8(par) + text(t)


def rem_par(par=0, h=0):
    return u8(OP["rem_par"]) + u8(h) + u8(par)


def type_(s, win=0):
    b = s.encode() if isinstance(s, str) else s
    out = b""
    for i in range(0, len(b), 15):  # the driver types at most 15 keys per operation
        out += u8(OP["type"]) + u8(win) + u8(len(b[i:i + 15])) + b[i:i + 15]
    return out


def char(idx, flags=0, win=0):
    """idx indexes the driver's key table (8=Backspace index 6, 10 -> 7, ...)."""
    return u8(OP["char"]) + u8(win) + u8(idx) + u8(flags)


KEY = {"a": 0, "b": 1, " ": 2, "W": 3, "i": 4, "tab": 5, "bs": 6, "lf": 7, "cr": 8, "del127": 9,
       "nul": 10, "e_acute": 11, "euro": 12, "surrogate": 13, "fffd": 14, "k301": 15, "k302": 16,
       "right": 17, "left": 18, "k305": 19, "k306": 20, "k307": 21, "k308": 22, "k309": 23,
       "k310": 24, "k313": 25, "k314": 26, "del": 27, "kp0": 28, "kp6": 29, "kp9": 30,
       "kpmul": 31, "kpdot": 32, "k500": 33}


def set_sel(p1, l1, c1, p2, l2, c2, h=0):
    return u8(OP["set_sel"]) + u8(h) + b"".join(u8(v) for v in (p1, l1, c1, p2, l2, c2))


def menu(tag_index, win=0):  # 0=32026 1=cut 2=copy 3=paste 4=clear 5=32031
    return u8(OP["menu"]) + u8(win) + u8(tag_index)


def focus(win=0):
    return u8(OP["focus"]) + u8(win) + u8(1)


def pointer(kind, v, h, shift=0, win=0):  # kind: 0 press 1 move 3 release 4 double
    return u8(OP["pointer"]) + u8(win) + u8(kind | (shift << 3)) + u8(0) + u8(v + 10) + u8(h + 10) + u8(0)


def clipboard(t, flags=0x20):
    return u8(OP["clipboard"]) + u8(flags) + text(t)


def fail(n):
    return u8(OP["fail"]) + u8(n - 1)


def setting(which, v, h=0):
    return u8(OP["setting"]) + u8(h) + u8(which) + u8(v)


def query(which, par=0, line=0, h=0):
    return u8(OP["query"]) + u8(h) + u8(which) + u8(par) + u8(line)


def get_line(par, op, line, h=0):
    return u8(OP["get_line"]) + u8(h) + u8(par) + u8(op) + u8(line) + u8(1)


def caret_keys(win=0):
    """Caret keys where they land on lines of their own: words that begin a
    paragraph (one of a single character, one after a space), line ends, a
    wrapped paragraph, pages of a text longer than the view, with and
    without Shift; `win` gets the focus and the keys."""
    def k(name, flags=0):
        return char(KEY[name], flags, win=win)
    return (create() + add_par("x") + add_par("ab  cd ef") +
            add_par("a long paragraph that wraps over the lines of the view twice at least") +
            b"".join(add_par("line %d" % i) for i in range(24)) + focus(win) +
            set_sel(1, 0, 5, 1, 0, 5) + k("k313") + k("k313") + k("k313") + k("k314", 1) +
            k("k314") + k("k308") + k("right") + k("k302") + k("k302") + k("k301", 1) +
            k("k307") + k("left") + k("k306") + k("k306", 1) + k("k305") + k("k310") +
            k("k305") + k("k309", 1) + k("k306") + add_par(" a  word", par=2) +
            set_sel(2, 0, 6, 2, 0, 6) + k("k313") + k("k313") + k("k313"))


SEEDS = {
    "wrap_and_type": create() + add_par("the cat sat on the mat with a hat") + focus() +
    type_("xyz ") + char(KEY["lf"]) + type_("new paragraph here") + char(KEY["bs"]) +
    char(KEY["left"]) + char(KEY["del"]),
    "paragraphs": create() + add_par("one") + add_par("two two") + add_par("three", par=0) +
    append(" more", par=1) + set_par("replaced text that is long enough to wrap", par=2) +
    rem_par(1) + rem_par(9) + query(0, 0, 5) + query(2, 1) + get_line(0, 0, 0) + get_line(0, 1, 0) +
    get_line(0, 2, 0) + u8(OP["clear"]) + u8(0),
    "selection_clipboard": create() + add_par("alpha beta gamma") + add_par("delta epsilon") +
    add_par("zeta") + focus() + set_sel(0, 0, 2, 2, 0, 1) + menu(2) + menu(1) + clipboard("p1\r\np2\nend") +
    menu(3) + set_sel(0, 0, 0, 0, 0, 3) + menu(4) + menu(5),
    "mouse": create() + add_par("some words to click on and drag across the lines") + focus() +
    pointer(0, 5, 20) + pointer(1, 30, 80) + pointer(3, 30, 80) + pointer(4, 5, 30) + pointer(1, 60, 5) +
    pointer(3, 60, 5) + pointer(0, 5, 5, shift=1) + pointer(3, 5, 5),
    "limits": create(limit_sel=250 + 2) + add_par("abcdefghij") + focus() + type_("xyz") +
    append("klmnop") + setting(0, 130) + type_("q") + set_par("0123456789abcdef"),
    "oom_typing": create() + add_par("text to grow") + focus() + fail(1) + type_("a") + fail(2) +
    type_("b") + fail(1) + char(KEY["lf"]) + fail(3) + add_par("x") + fail(1) + menu(3),
    "keys": create(attrs=WRAP | 0x2000) + add_par("overwrite me") + focus() + type_("ab") +
    char(KEY["kp6"], 0) + char(KEY["euro"]) + char(KEY["surrogate"]) + char(KEY["k500"]) +
    char(KEY["k305"]) + char(KEY["k306"], 1) + char(KEY["del"]) + char(KEY["tab"]),
    "malformed": create() + add_par(b"\xc3\xa9t\xe9 \xff\xfe caf\xc3") + append(b"\xa9 \xe2\x82") +
    focus() + type_(b"\xc3") + char(KEY["e_acute"]) + char(KEY["bs"]) + char(KEY["bs"]),
    "settings": create() + add_par("tabs\there\tand\tthere words words words") + setting(2, 0) +
    setting(2, 3) + setting(1, 60) + u8(OP["set_attr"]) + u8(0) + u16(0x001A) +
    u8(OP["set_font"]) + u8(0) + u8(2) + u8(OP["reset"]) + u8(0) +
    u8(OP["move"]) + u8(0) + u8(1) + u8(5) + u8(5) + u8(60) + u8(90),
    "two_objects": create() + create(font=0, win=8) + add_par("first", h=0) + add_par("second", h=1) +
    pointer(0, 5, 5) + type_("typed") + u8(OP["destroy"]) + u8(1) + u8(OP["destroy_win"]) + u8(0) +
    create() + add_par("again"),
    "caret_keys": caret_keys(),
}


def callback(plan=None, h=0):
    """Sets the scroll callback; `plan` (hook, act) arms a host act: hooks 0
    scroll callback, 1 notification handler, 2 paint handler; acts 0 query,
    1 edit, 2 destroy the object, 3 destroy its window, 4 destroy the parent."""
    b = 1
    if plan is not None:
        hook, act = plan
        b |= (act * 3 + hook) << 2
    return u8(OP["callback"]) + u8(h) + u8(b)


def paint(win=0):
    return u8(OP["paint"]) + u8(win) + u8(0) + u8(1)


def set_font(font, h=0):
    return u8(OP["set_font"]) + u8(h) + u8(font)


def scroll_vert(n, h=0):
    return u8(OP["scroll"]) + u8(h) + u8(2) + u8(n)


# A change above the view that adds or removes lines moves the top line's
# index, which the host hears of through its scroll callback.
TOP_SEEDS = {
    "top_moves_above_view": create() + b"".join(add_par("line %d" % i) for i in range(30)) +
    callback() + scroll_vert(-12) +
    append(" and more words that wrap this first paragraph onto lines of its own", par=0) +
    set_par("short again", par=1) + set_par("short", par=0) + scroll_vert(3),
}

# In native-window mode window 135 is the first object's own edit window.
EDIT = 135

# Seeds for both targets where the host acts from inside the library.
ACT_SEEDS = {
    "act_scroll_destroys_window": create() + add_par("one") + callback((0, 3)) + add_par("two") +
    create() + add_par("three"),
    "act_scroll_edits": create() + add_par("one") + callback((0, 1)) + type_("ab") +
    char(KEY["lf"]) + u8(OP["clear"]) + u8(0),
    "act_paint_destroys_parent": create() + add_par("some text") + callback((2, 4)) + paint() +
    create() + add_par("again") + callback((2, 2)) + paint(),
    "act_note_destroys_object": create() + add_par("text") + callback((1, 2)) + focus(EDIT) +
    type_("x", win=EDIT) + create() + callback((1, 4)) + focus(EDIT) + type_("y", win=EDIT),
}


# Seeds where the host's edit act comes from inside an edit of the same
# object and must wait for it: typing that wraps, and a deletion across
# paragraphs, with the act armed on the scroll callback (both modes), and on
# the parent's change notification (native mode).  `win` is the window keys
# go to: the host window in virtual-object mode, the edit window in native.
def waiting_act_seeds(win):
    return {
        "act_scroll_edit_waits_for_typing_that_wraps": create() +
        add_par("one two three four five six") + focus(win) + callback((0, 1)) +
        type_(" seven eight nine ten eleven twelve", win=win),
        "act_scroll_edit_waits_for_a_host_edit": create() + add_par("one") + callback((0, 1)) +
        add_par("two", par=0) + set_par("three four five six seven eight nine", par=1),
        "act_scroll_edit_waits_for_a_deletion_across_paragraphs": create() + add_par("first") +
        add_par("second") + add_par("third") + add_par("fourth") + focus(win) +
        set_sel(0, 0, 2, 2, 0, 2) + callback((0, 1)) + char(KEY["bs"], win=win),
    }


def odd(data):
    """Inputs of odd length give every object an undo history."""
    return data if len(data) % 2 else data + query(0)


# Typing on both sides of clicks, with an undo history: each click ends the
# typing run, also one where the caret already stands (the first one here).
UNDO_SEEDS = {
    "undo_typing_around_clicks": odd(create() + add_par("start here") + focus() + type_("ab") +
                                     pointer(0, 5, 21) + pointer(3, 5, 21) + type_("cd") +
                                     pointer(0, 5, 5) + pointer(3, 5, 5) + type_("ef")),
}

# Native-window seeds: typing, commands and focus moves on the edit window
# itself (the parent is told), and font changes with no font to copy.
NATIVE_SEEDS = {
    "native_typing": create(font=3) + add_par("the first paragraph") + add_par("two") +
    focus(EDIT) + type_("abc", win=EDIT) + char(KEY["lf"], win=EDIT) + char(KEY["bs"], win=EDIT) +
    char(KEY["bs"], win=EDIT) + char(KEY["right"], win=EDIT) + char(KEY["del"], win=EDIT) +
    set_sel(0, 0, 1, 1, 0, 2) + menu(1, win=EDIT) + menu(3, win=EDIT) + focus(0) +
    set_font(3) + u8(OP["win_set_font"]) + u8(0) + u8(3),
    "act_note_edit_waits_for_typing": create() + add_par("text") + focus(EDIT) +
    callback((1, 1)) + type_("xy", win=EDIT) + char(KEY["lf"], win=EDIT),
    "native_copy_across_paragraphs": create() + add_par("first line") + add_par("second") +
    add_par("third one") + focus(EDIT) + set_sel(0, 0, 3, 2, 0, 2) + menu(2, win=EDIT) +
    set_sel(1, 0, 6, 1, 0, 6) + menu(3, win=EDIT) + set_sel(0, 0, 0, 1, 0, 0) +
    menu(1, win=EDIT) + menu(3, win=EDIT),
    "native_two_windows": create() + create(win=0) + add_par("a", h=0) + add_par("b", h=1) +
    focus(EDIT) + focus(EDIT + 8) + u8(OP["active"]) + u8(0) + type_("q", win=EDIT) +
    pointer(0, 5, 5, win=EDIT) + pointer(3, 5, 5, win=EDIT),
    "native_caret_keys": caret_keys(EDIT),
    "native_undo_typing_around_clicks": odd(create() + add_par("start here") + focus(EDIT) +
                                            type_("ab", win=EDIT) + pointer(0, 5, 21, win=EDIT) +
                                            pointer(3, 5, 21, win=EDIT) + type_("cd", win=EDIT)),
}


# Text-input runs begin with this mark; only they reach insert_text and
# preedit (the opcodes past "active").
TEXT_INPUT_MARK = b"\xE7\x1A"
# Indexes into the driver's table of input-method pieces.
PIECE = {"a": 0, "word": 1, "e_acute": 2, "euro": 3, "cjk": 4, "emoji": 5, "combining": 6,
         "devanagari": 7, "crlf": 8, "lf": 9, "cr": 10, "tab": 11, "bad": 12}


def pieces(*names, nul=False):
    assert len(names) < 8
    return u8(len(names) | (0x40 if nul else 0)) + b"".join(u8(PIECE[n]) for n in names)


def insert_text(*names, nul=False, h=0):
    return u8(OP["insert_text"]) + u8(h) + pieces(*names, nul=nul)


def preedit(*names, caret=0, h=0):
    return u8(OP["preedit"]) + u8(h) + pieces(*names) + u8(caret)


TEXT_INPUT_SEEDS = {
    "text_input_commits_and_compositions": TEXT_INPUT_MARK + create() +
    add_par("some words to wrap around the composition") + focus() +
    insert_text("cjk", "emoji", "word") + preedit("cjk", "euro", caret=3) +
    preedit("devanagari", "combining", caret=200) + type_("x") + preedit("emoji") +
    insert_text("a", "crlf", "e_acute", "lf", "cr", "tab") + preedit("word", "cjk", caret=5) +
    pointer(0, 5, 21) + pointer(3, 5, 21) + preedit("a") + set_sel(0, 0, 1, 0, 0, 4) +
    preedit("a") + insert_text("bad") + insert_text("a", nul=True) + insert_text("euro"),
    "text_input_single_paragraph_and_limit": TEXT_INPUT_MARK +
    create(attrs=WRAP | 0x0080, limit_sel=195) + add_par("ab") + focus() +
    insert_text("word", "lf", "word", "crlf", "cjk") + preedit("cjk", caret=3) +
    char(KEY["bs"]) + preedit("emoji", "emoji", caret=4) + insert_text("emoji"),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for target in ("virtual", "native"):
        d = os.path.join(here, "corpus", target)
        os.makedirs(d, exist_ok=True)
        seeds = dict(SEEDS, **ACT_SEEDS, **UNDO_SEEDS, **TOP_SEEDS)
        seeds.update(waiting_act_seeds(EDIT if target == "native" else 0))
        seeds.update(TEXT_INPUT_SEEDS)
        if target == "native":
            seeds.update(NATIVE_SEEDS)
        for name, data in seeds.items():
            with open(os.path.join(d, "seed_" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
