# Another program's window that ours live in, for the X11 tests: a mapped
# top-level window of the given size, its id written to a file once it is
# on the server. It runs until it is ended.
#
#   /usr/bin/python3 foreignhost.py <id file> <width> <height>
import os
import sys
import time

from Xlib import X, display

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
d = display.Display()
screen = d.screen()
window = screen.root.create_window(40, 40, width, height, 0, screen.root_depth, X.InputOutput,
                                   X.CopyFromParent, background_pixel=screen.white_pixel,
                                   event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
window.set_wm_name('foreign host')
window.map()
d.sync()
with open(path + '.tmp', 'w') as out:
    out.write(str(window.id))
os.rename(path + '.tmp', path)
while True:
    while d.pending_events():
        d.next_event()
    time.sleep(0.02)
