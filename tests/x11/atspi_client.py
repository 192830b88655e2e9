#!/usr/bin/python3
# The X11 editor as a screen reader sees it: an AT-SPI client (pyatspi) finds
# the editor's frame and its text object, reads the text, the caret, the
# states and a character's extents (checked against the window's pixels),
# follows text-changed and caret-moved events while xdotool types and moves
# the caret, and sets the caret and the selection through AT-SPI.
# Usage: atspi_client.py EDITOR FILE   (DISPLAY and a private session bus set)
import ctypes
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

editor, path = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def pump(seconds, until=lambda: False):
    """Runs the client's main context until `until` holds or time is up."""
    ctx = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end and not until():
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(0.02)
    return until()


events = []


def on_event(ev):
    try:
        events.append((ev.type, ev.detail1, ev.detail2, ev.any_data))
    except Exception as e:  # an event of a vanished object
        events.append((str(ev.type), -1, -1, repr(e)))


pyatspi.Registry.registerEventListener(
    on_event, "object:text-changed", "object:text-caret-moved", "object:text-selection-changed"
)

proc = subprocess.Popen([editor, path], stderr=subprocess.PIPE, text=True)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "x11-editor":
            return app
    return None


app = None
end = time.time() + 20
while app is None and time.time() < end and proc.poll() is None:
    pump(0.2)
    app = find_app()
check(app is not None, "the editor's application is on the desktop")
if app is None:
    proc.kill()
    print(proc.stderr.read())
    sys.exit(1)

frame = app.getChildAtIndex(0)
check(frame.getRole() == pyatspi.ROLE_FRAME, "its window is a frame")
check("x11-editor" in frame.name, "the frame is named after the window: " + frame.name)
text_obj = frame.getChildAtIndex(0)
check(text_obj.getRole() == pyatspi.ROLE_TEXT, "the frame holds a text object")
ifaces = set(pyatspi.listInterfaces(text_obj))
for want in ("Text", "EditableText", "Component"):
    check(want in ifaces, "the text object has the %s interface" % want)
text = text_obj.queryText()
initial = "hello world\nWWW second line"
check(text.getText(0, -1) == initial, "reads the text: %r" % text.getText(0, -1))
check(text.characterCount == len(initial), "the character count")
check(text.caretOffset == 0, "the caret offset at the start")
w = text.getTextAtOffset(7, pyatspi.TEXT_BOUNDARY_WORD_START)
check(w[0] == "world", "the word at offset 7: %r" % (w,))
w = text.getTextAtOffset(14, pyatspi.TEXT_BOUNDARY_LINE_START)
check(w[0] == "WWW second line", "the line at offset 14: %r" % (w,))

# Focus the window and wait for the focused state.
wid = subprocess.run(
    ["xdotool", "search", "--sync", "--name", "x11-editor"], capture_output=True, text=True
).stdout.split()[0]
subprocess.run(["xdotool", "windowfocus", "--sync", wid])
focused = pump(5, lambda: text_obj.getState().contains(pyatspi.STATE_FOCUSED))
states = text_obj.getState()
check(focused, "the text object is focused once the window has the keyboard")
check(states.contains(pyatspi.STATE_EDITABLE), "the text object is editable")
check(states.contains(pyatspi.STATE_MULTI_LINE), "the text object is multi-line")

# Idle with the bridge running, the editor sleeps in poll() between the
# caret's blinks: a loop that spun would use the whole two seconds.
def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


if os.path.exists("/proc/%d/stat" % proc.pid):
    before = cpu_seconds(proc.pid)
    time.sleep(2)
    used = cpu_seconds(proc.pid) - before
    check(used < 0.5, "idle for 2 s, the editor used %.2f s of CPU" % used)

# A character's extents: the "W"s of the second paragraph lie where the
# window shows dark pixels, the space after them shows none.
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
dpy = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(dpy)


def dark_pixels(x, y, w, h):
    img = x11.XGetImage(dpy, root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    n = 0
    for j in range(h):
        for i in range(w):
            p = x11.XGetPixel(img, i, j)
            if ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 3 * 128:
                n += 1
    return n


pump(0.5)
ext = text.getCharacterExtents(12, pyatspi.DESKTOP_COORDS)
space = text.getCharacterExtents(15, pyatspi.DESKTOP_COORDS)
check(ext[2] > 0 and ext[3] > 0, "a character has extents: %r" % (ext,))
check(space[0] == ext[0] + 3 * ext[2] and space[1] == ext[1],
      "the space after three of them lies three widths to the right")
check(dark_pixels(*ext) > 0, "the window shows the character inside its extents")
check(dark_pixels(space[0], space[1], space[2], space[3]) == 0,
      "a space's extents hold no ink: %r" % (space,))
hit = text.getOffsetAtPoint(ext[0] + ext[2] // 2, ext[1] + ext[3] // 2, pyatspi.DESKTOP_COORDS)
check(hit == 12, "the character at the middle of its extents is itself: %d" % hit)
comp = text_obj.queryComponent()
box = comp.getExtents(pyatspi.DESKTOP_COORDS)
check(box.x <= ext[0] < box.x + box.width and box.y <= ext[1] < box.y + box.height,
      "the character lies inside the text object's extents")

# Typing: text-changed:insert events give the text and the caret follows.
events.clear()
subprocess.run(["xdotool", "key", "--window", wid, "ctrl+End"])
subprocess.run(["xdotool", "type", "--delay", "30", "ab"])
pump(5, lambda: sum(1 for e in events if e[0] == "object:text-changed:insert") >= 2)
inserts = [e for e in events if e[0] == "object:text-changed:insert"]
check([(e[1], e[2], e[3]) for e in inserts] == [(27, 1, "a"), (28, 1, "b")],
      "typing is told as insertions: %r" % (inserts,))
pump(1, lambda: any(e[0] == "object:text-caret-moved" and e[1] == 29 for e in events))
moves = [e[1] for e in events if e[0] == "object:text-caret-moved"]
check(29 in moves, "the caret moves are told: %r" % (moves,))
check(text.getText(0, -1) == initial + "ab", "the text read after typing")

# Backspace: a deletion told with the removed text; Left moves the caret.
events.clear()
subprocess.run(["xdotool", "key", "--delay", "30", "BackSpace", "Left"])
pump(5, lambda: any(e[0] == "object:text-caret-moved" and e[1] == 27 for e in events))
deletes = [(e[1], e[2], e[3]) for e in events if e[0] == "object:text-changed:delete"]
check(deletes == [(28, 1, "b")], "Backspace is told as a deletion: %r" % (deletes,))
moves = [e[1] for e in events if e[0] == "object:text-caret-moved"]
check(moves[-2:] == [28, 27], "the caret moves of Backspace and Left: %r" % (moves,))
check(text.caretOffset == 27, "the caret offset after Left")

# Setting the caret and the selection through AT-SPI.
events.clear()
check(text.setCaretOffset(6), "setCaretOffset succeeds")
pump(2, lambda: any(e[0] == "object:text-caret-moved" for e in events))
check(text.caretOffset == 6, "the caret is where AT-SPI put it: %d" % text.caretOffset)
check(text.setSelection(0, 0, 5), "setSelection succeeds")
pump(2, lambda: any(e[0] == "object:text-selection-changed" for e in events))
check(text.getNSelections() == 1 and text.getSelection(0) == (0, 5), "the selection set")
check(any(e[0] == "object:text-selection-changed" for e in events), "selection-changed is told")
# Typing replaces what AT-SPI selected.
subprocess.run(["xdotool", "type", "--delay", "30", "J"])
pump(3, lambda: text.getText(0, 7) == "J world")
check(text.getText(0, 7) == "J world", "typing replaces the selection: %r" % text.getText(0, 7))
# Editing through EditableText.
edit = text_obj.queryEditableText()
edit.insertText(0, "> ", 2)
pump(2, lambda: text.getText(0, 3) == "> J")
check(text.getText(0, 3) == "> J", "EditableText inserts: %r" % text.getText(0, 3))
edit.deleteText(0, 2)
pump(2, lambda: text.getText(0, 1) == "J")
check(text.getText(0, 7) == "J world", "EditableText deletes: %r" % text.getText(0, 7))

# In the background (the keyboard elsewhere) the object is no longer
# focused, and AT-SPI still edits it.
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XSetInputFocus(dpy, root, 1, 0)
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XFlush(dpy)
unfocused = pump(5, lambda: not text_obj.getState().contains(pyatspi.STATE_FOCUSED))
check(unfocused, "the text object loses the focused state with the keyboard")
edit.deleteText(0, 2)
pump(2, lambda: text.getText(0, 1) == "w")
check(text.getText(0, 5) == "world", "EditableText deletes in the background: %r" % text.getText(0, 5))

# With no client listening, text changes are not told; a client that starts
# listening later is told every change from then on, a deletion with the
# text it removes although that text was typed while nobody listened.
kinds = ("object:text-changed", "object:text-caret-moved", "object:text-selection-changed")
pyatspi.Registry.deregisterEventListener(on_event, *kinds)
pump(1)
edit.insertText(0, "quiet ", 6)
pump(2, lambda: text.getText(0, 6) == "quiet ")
pyatspi.Registry.registerEventListener(on_event, *kinds)
pump(1)
events.clear()
edit.deleteText(0, 6)
pump(3, lambda: any(e[0] == "object:text-changed:delete" for e in events))
deletes = [(e[1], e[2], e[3]) for e in events if e[0] == "object:text-changed:delete"]
check(deletes == [(0, 6, "quiet ")], "a later listener is told a deletion: %r" % (deletes,))
check(text.getText(0, 5) == "world", "the text after the quiet edit: %r" % text.getText(0, 5))

proc.terminate()
try:
    err = proc.communicate(timeout=10)[1]
except subprocess.TimeoutExpired:
    proc.kill()
    err = proc.communicate()[1]
check("accessibility is off" not in err, "the editor did not turn accessibility off")
if err:
    print("editor's stderr:", err)
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all checks passed")
