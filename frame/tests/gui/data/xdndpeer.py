# Another program's side of an XDND drop, for the X11 tests: drops either a
# file list ("files" and paths) or a text ("text" and the text) on a window
# at a root position, answering the target's selection request, and prints
# "finished <accepted>" when the target's XdndFinished arrives.
#
#   /usr/bin/python3 xdndpeer.py <window id> <root x> <root y> files|text <data...>
import sys
import time

from Xlib import X, Xatom, display, protocol

target_id, root_x, root_y, kind = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
payload = sys.argv[5:]
d = display.Display()
atom = lambda name: d.intern_atom(name)
source = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
target = d.create_resource_object('window', target_id)
if kind == 'files':
    offered = atom('text/uri-list')
    data = ''.join('file://' + p.replace(' ', '%20') + '\r\n' for p in payload).encode()
else:
    offered = atom('UTF8_STRING')
    data = ' '.join(payload).encode()

aware = target.get_full_property(atom('XdndAware'), Xatom.ATOM)
if not aware or aware.value[0] < 5:
    print('not aware')
    sys.exit(2)
source.set_selection_owner(atom('XdndSelection'), X.CurrentTime)


def send(name, values):
    values = list(values) + [0] * (5 - len(values))
    event = protocol.event.ClientMessage(window=target, client_type=atom(name), data=(32, values))
    target.send_event(event, event_mask=0)
    d.flush()


send('XdndEnter', [source.id, 5 << 24, offered])
send('XdndPosition', [source.id, 0, (root_x << 16) | root_y, X.CurrentTime, atom('XdndActionCopy')])
deadline = time.time() + 10
dropped = False
while time.time() < deadline:
    if not d.pending_events():
        time.sleep(0.01)
        continue
    event = d.next_event()
    if event.type == X.ClientMessage and event.client_type == atom('XdndStatus') and not dropped:
        dropped = True
        send('XdndDrop', [source.id, 0, X.CurrentTime])
    elif event.type == X.SelectionRequest:
        requestor = event.requestor
        if event.target == offered:
            requestor.change_property(event.property, offered, 8, data)
            prop = event.property
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=event.time, requestor=requestor, selection=event.selection,
                                                target=event.target, property=prop)
        requestor.send_event(notify)
        d.flush()
    elif event.type == X.ClientMessage and event.client_type == atom('XdndFinished'):
        print('finished', event.data[1][1] & 1)
        sys.exit(0)
print('timeout')
sys.exit(1)
