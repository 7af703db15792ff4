#!/usr/bin/python3
# The reference of a rendered crossfade: the left clip fading out and the
# right one fading in over the same frames, both by straight lines.
# Arguments: folder, frames of the crossfade, first frame in the left clip,
# first frame in the right clip. Reads left.f32, right.f32 (made by sox) and
# render.f32 (the program's render of the region); prints the largest
# difference and fails above 1e-5.
import sys

import numpy as np

folder, count, left_start, right_start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
left = np.fromfile(folder + "/left.f32", dtype="<f4").astype(np.float64)
right = np.fromfile(folder + "/right.f32", dtype="<f4").astype(np.float64)
render = np.fromfile(folder + "/render.f32", dtype="<f4").astype(np.float64)
ramp = np.arange(count, dtype=np.float64) / count
reference = left[left_start:left_start + count] * (1.0 - ramp) + right[right_start:right_start + count] * ramp
if render.shape != reference.shape:
    print("render has %d frames, the reference %d" % (render.shape[0], reference.shape[0]))
    sys.exit(2)
worst = float(np.max(np.abs(render - reference)))
print("largest difference %.3g" % worst)
sys.exit(0 if worst <= 1e-5 else 1)
