#!/usr/bin/env python3
# Sums the step times of a build tree's .ninja_log by part (test code,
# libraries, fuzz harnesses, benchmarks, links) and lists the heaviest steps:
#   cmake/tools/buildsteps.py build/debug/.ninja_log [how many]
# Step times are wall times: on a busy machine they add up to more than the
# build's CPU time, so compare parts within one log.
import sys, re, collections
path = sys.argv[1]
top = int(sys.argv[2]) if len(sys.argv) > 2 else 30
steps = {}
for line in open(path):
    if line.startswith('#'): continue
    s, e, _, out, _ = line.rstrip('\n').split('\t')
    steps[out] = int(e) - int(s)   # the last entry of an output wins
def part(out):
    if out.startswith('bench/') or '/bench/' in out: return 'bench'
    if out.startswith('fuzz/'): return 'fuzz'
    if re.search(r'_tests\.dir|testsupport|_test\.|x11test|selftest|/test(bundle|module|plugin)|Qv[A-Z]|fakerex|testcodec|plugins/modules|testmodules', out): return 'test'
    if out.endswith('.o'): return 'library'
    return 'link/other'
sums = collections.Counter(); counts = collections.Counter()
for out, t in steps.items():
    p = part(out); sums[p] += t; counts[p] += 1
total = sum(sums.values())
for p, t in sums.most_common():
    print(f'{p:12} {t/1000:9.1f} s {100*t/total:5.1f} % {counts[p]:5} steps')
print(f'{"total":12} {total/1000:9.1f} s')
print()
for out, t in sorted(steps.items(), key=lambda x: -x[1])[:top]:
    print(f'{t/1000:7.1f} s  {part(out):8} {out}')
