# A clipboard owner that never answers, for the X11 tests: it takes the
# CLIPBOARD selection, writes "owned" to a file, and leaves every request
# unanswered until it is ended.
#
#   /usr/bin/python3 silentclipboard.py <ready file>
import os
import sys
import time

from Xlib import X, display

path = sys.argv[1]
d = display.Display()
window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
window.set_selection_owner(d.intern_atom('CLIPBOARD'), X.CurrentTime)
d.sync()
with open(path + '.tmp', 'w') as out:
    out.write('owned')
os.rename(path + '.tmp', path)
while True:
    while d.pending_events():
        d.next_event()
    time.sleep(0.02)
