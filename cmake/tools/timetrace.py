#!/usr/bin/env python3
# Sums clang -ftime-trace files by header: for each header the time spent
# parsing it, with what it includes, over all traces, and in how many traces
# it appears (a header counts once per trace, at its outermost inclusion):
#   cmake/tools/timetrace.py build/realtime/**/*.json
# Make the traces by compiling with -ftime-trace added to a clang tree's
# command (compile_commands.json).
import json, sys, collections, os
total = collections.Counter(); seen = collections.Counter()
frontend = backend = 0
inst = collections.Counter()
for path in sys.argv[1:]:
    ev = json.load(open(path))['traceEvents']
    ev = [e for e in ev if e.get('ph') == 'X']
    here = collections.Counter()
    raw = [e for e in json.load(open(path))['traceEvents'] if e.get('name') == 'Source']
    srcs = []
    for b, e in zip(raw[0::2], raw[1::2]):
        srcs.append({'ts': b['ts'], 'dur': e['ts'] - b['ts'], 'args': b['args']})
    srcs.sort(key=lambda e: (e['ts'], -e['dur']))
    # Inclusive time per file, counting the outermost occurrence only.
    stack = []
    for e in srcs:
        name = e['args']['detail']
        while stack and stack[-1][0] + stack[-1][1] <= e['ts']:
            stack.pop()
        if not any(s[2] == name for s in stack):
            here[name] += e['dur']
        stack.append((e['ts'], e['dur'], name))
    for k, v in here.items():
        total[k] += v; seen[k] += 1
    for e in ev:
        if e['name'] == 'Total Frontend': frontend += e['dur']
        if e['name'] == 'Total Backend': backend += e['dur']
        if e['name'] in ('InstantiateClass', 'InstantiateFunction'):
            inst[e['args']['detail'][:90]] += e['dur']
print(f'{len(sys.argv)-1} traces: frontend {frontend/1e6:.1f} s, backend {backend/1e6:.1f} s')
print('inclusive parse time by header (s, traces it appears in):')
for k, v in total.most_common(int(os.environ.get('TOP', 40))):
    print(f'{v/1e6:8.2f} {seen[k]:4}  {k.replace("/work/wt/house/", "")}')
print('template instantiation (s):')
for k, v in inst.most_common(15):
    print(f'{v/1e6:8.2f}  {k}')
