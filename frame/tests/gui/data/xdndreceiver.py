# Another program's receiving side of XDND, for the X11 tests: a window at
# the given place that accepts every drag, asks for "text/uri-list" on the
# drop and prints what it got ("got <bytes>"), or "left" when the drag left.
#
#   /usr/bin/python3 xdndreceiver.py <x> <y> <width> <height> [<signal file>]
#
# With a signal file it writes "ready" there once its window is up and
# "entered" once a drag reached it, so that a test waits for these, not for
# a time.
import sys
import time

from Xlib import X, Xatom, display, protocol

x, y, width, height = (int(v) for v in sys.argv[1:5])
signal = sys.argv[5] if len(sys.argv) > 5 else None


def tell(word):
    if signal:
        with open(signal, 'a') as out:
            out.write(word + '\n')


d = display.Display()
atom = lambda name: d.intern_atom(name)
window = d.screen().root.create_window(x, y, width, height, 0, d.screen().root_depth, X.InputOutput,
                                       X.CopyFromParent, override_redirect=True,
                                       event_mask=X.PropertyChangeMask)
window.change_property(atom('XdndAware'), Xatom.ATOM, 32, [5])
window.map()
d.sync()
tell('ready')
source = None
# Only a stop for a hang: a test that waits for the signals may be slow.
deadline = time.time() + (120 if signal else 15)


def send(to, name, values):
    values = list(values) + [0] * (5 - len(values))
    event = protocol.event.ClientMessage(window=to, client_type=atom(name), data=(32, values))
    to.send_event(event, event_mask=0)
    d.flush()


while time.time() < deadline:
    if not d.pending_events():
        time.sleep(0.01)
        continue
    event = d.next_event()
    if event.type == X.ClientMessage:
        kind = d.get_atom_name(event.client_type)
        values = event.data[1]
        if kind == 'XdndEnter':
            source = d.create_resource_object('window', values[0])
            tell('entered')
        elif kind == 'XdndPosition' and source:
            send(source, 'XdndStatus', [window.id, 1, 0, 0, atom('XdndActionCopy')])
        elif kind == 'XdndLeave':
            print('left')
            sys.exit(0)
        elif kind == 'XdndDrop' and source:
            window.convert_selection(atom('XdndSelection'), atom('text/uri-list'), atom('DROPPED'), values[2])
            d.flush()
    elif event.type == X.SelectionNotify:
        got = window.get_full_property(atom('DROPPED'), X.AnyPropertyType)
        print('got', got.value.decode() if got else '')
        send(source, 'XdndFinished', [window.id, 1, atom('XdndActionCopy')])
        d.sync()
        sys.exit(0)
print('timeout')
sys.exit(1)
