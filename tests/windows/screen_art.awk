# Reads a plain PPM (P3) of a window; finds the box of the LCD-coloured pixels (-v paper="R G B"
# ink="R G B"); prints "box X Y SCALE" and the LCD's art as frame_art draws it (# lit, . dark, ?
# a square of mixed or other colours), or "no page", or "size W H" for a box that is not the
# LCD at a whole-number scale.
BEGIN { RS = "[ \t\n]+"; n = 0 }
{ t[n++] = $0 }
END {
  w = t[1]; h = t[2]; minx = w; miny = h; maxx = -1; maxy = -1
  for (i = 0; i < w * h; ++i) {
    c = t[4 + 3 * i] " " t[5 + 3 * i] " " t[6 + 3 * i]
    k = c == paper ? "." : c == ink ? "#" : "o"
    kind[i] = k
    if (k == "o") continue
    x = i % w; y = int(i / w)
    if (x < minx) minx = x; if (x > maxx) maxx = x; if (y < miny) miny = y; if (y > maxy) maxy = y
  }
  if (maxx < 0) { print "no page"; exit }
  bw = maxx - minx + 1; bh = maxy - miny + 1; s = int(bw / 160)
  if (bw != 160 * s || bh != 43 * s || s < 1) { print "size " bw " " bh; exit }
  print "box " minx " " miny " " s
  for (ly = 0; ly < 43; ++ly) {
    row = ""
    for (lx = 0; lx < 160; ++lx) {
      first = kind[(miny + ly * s) * w + minx + lx * s]; same = first
      for (dy = 0; dy < s; ++dy) for (dx = 0; dx < s; ++dx)
        if (kind[(miny + ly * s + dy) * w + minx + lx * s + dx] != first) same = "?"
      row = row (same == "o" ? "?" : same)
    }
    print row
  }
}
