# Counts the frame labels of one day of 29.97 fps drop-frame time code the
# standard way (labels ;00 and ;01 are skipped at the start of every minute
# that is not a multiple of ten) and prints "frame offset" wherever the label
# number (hours x 108000 + minutes x 1800 + seconds x 30 + frames) minus the
# frame count changes.
import sys

frame = 0
offset = None
out = []
for hour in range(24):
    for minute in range(60):
        skip = 2 if minute % 10 else 0
        base = hour * 108000 + minute * 1800
        for second in range(60):
            first = skip if second == 0 else 0
            for label_frame in range(first, 30):
                difference = base + second * 30 + label_frame - frame
                if difference != offset:
                    out.append("%d %d" % (frame, difference))
                    offset = difference
                frame += 1
out.append("end %d" % frame)
sys.stdout.write("\n".join(out) + "\n")
