#!/usr/bin/env python3
"""Paints the make-up texture app/assets/fx/makeup.png in the texture space of the canonical face mesh.

Four quadrants, each the whole face texture space; each channel one part's mask (0 none .. 255 full):
  top left: lip, blush, flush        top right: shadow, liner, lash
  bottom left: natural, straight, arched brow      bottom right: contour, highlight, freckles
The masks are soft shapes rasterised from the mesh's landmark polygons (one side, mirrored), black
wherever a part is absent. usage: gen_makeup_texture.py [out.png] [quadrant side]"""
import os
import struct
import sys
import zlib

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
SIDE = int(sys.argv[2]) if len(sys.argv) > 2 else 512

LIP_OUTER = [61, 185, 40, 39, 37, 0, 267, 269, 270, 409, 291, 375, 321, 405, 314, 17, 84, 181, 91, 146]
LIP_INNER = [78, 191, 80, 81, 82, 13, 312, 311, 310, 415, 308, 324, 318, 402, 317, 14, 87, 178, 88, 95]
EYE = [33, 246, 161, 160, 159, 158, 157, 173, 133, 155, 154, 153, 145, 144, 163, 7]
UPPER_LID = EYE[:9]                     # outer corner -> inner corner
LOWER_LID = [33] + EYE[9:][::-1] + [133]  # outer corner -> inner corner along the lower lid
BROW_UPPER = [70, 63, 105, 66, 107]     # outer -> inner
BROW_LOWER = [46, 53, 52, 65, 55]       # outer -> inner


def read_uv():
    verts = [float(l.split(':')[1]) for l in open(os.path.join(here, 'canonical_face_mesh.pbtxt'))
             if l.strip().startswith('vertex_buffer:')]
    return np.array(verts).reshape(468, 5)[:, 3:5]


UV = read_uv()
c = (np.arange(SIDE) + 0.5) / SIDE
GU, GV = np.meshgrid(c, c)  # texel centres in (u, v)


def pts(idx):
    return UV[idx]


def fill(poly):
    """Even-odd fill of a closed polygon given in (u, v)."""
    inside = np.zeros(GU.shape, bool)
    n = len(poly)
    for k in range(n):
        (ax, ay), (bx, by) = poly[k], poly[(k + 1) % n]
        if ay == by:
            continue
        cross = (GV < ay) != (GV < by)
        xint = ax + (bx - ax) * (GV - ay) / (by - ay)
        inside ^= cross & (GU < xint)
    return inside.astype(np.float64)


def polyline_distance(line):
    """Distance of every texel to a polyline, and the position along it (0 at the first point, 1 at the last)."""
    best = np.full(GU.shape, np.inf)
    along = np.zeros(GU.shape)
    lengths = [np.hypot(*(line[k + 1] - line[k])) for k in range(len(line) - 1)]
    total, start = sum(lengths), 0.0
    for k in range(len(line) - 1):
        a, b = line[k], line[k + 1]
        e = b - a
        t = np.clip(((GU - a[0]) * e[0] + (GV - a[1]) * e[1]) / max(e @ e, 1e-12), 0, 1)
        d = np.hypot(GU - (a[0] + t * e[0]), GV - (a[1] + t * e[1]))
        closer = d < best
        best = np.where(closer, d, best)
        along = np.where(closer, (start + t * lengths[k]) / total, along)
        start += lengths[k]
    return best, along


def blur(img, radius_uv):
    """Three box passes per axis: close to a Gaussian of that radius."""
    r = max(1, int(round(radius_uv * SIDE / 1.7)))
    out = img
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (r + 1, r)
            p = np.pad(out, pad, mode='constant')
            cs = np.cumsum(p, axis=axis)
            hi = np.take(cs, np.arange(2 * r + 1, cs.shape[axis]), axis=axis)
            lo = np.take(cs, np.arange(0, cs.shape[axis] - 2 * r - 1), axis=axis)
            out = (hi - lo) / (2 * r + 1)
    return out


def ellipse(cu, cv, ru, rv, angle=0.0):
    ca, sa = np.cos(angle), np.sin(angle)
    du, dv = GU - cu, GV - cv
    x = (du * ca + dv * sa) / ru
    y = (-du * sa + dv * ca) / rv
    return np.clip(1 - (x * x + y * y), 0, 1)


def smooth(x, e0, e1):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def mirrored(mask):
    return np.maximum(mask, mask[:, ::-1])


def norm(mask):
    m = mask.max()
    return mask / m if m > 0 else mask


def brow_band(centre, half_width):
    """A brow of the given centre line (outer -> inner) and half thickness along it."""
    d, along = polyline_distance(centre)
    w = half_width(along)
    return smooth(-d, -w, -0.6 * w)


def lerp_line(a, b, t):
    return a + (b - a) * t


def masks():
    eye = mirrored(fill(pts(EYE)))
    eye_soft = blur(eye, 0.004)
    # Lip: the outer contour less the mouth opening.
    lip = blur(fill(pts(LIP_OUTER)), 0.004) * (1 - blur(fill(pts(LIP_INNER)), 0.003))
    lip = norm(smooth(lip, 0.05, 0.7))
    # Blush on the apples of the cheeks; flush wider, over the cheeks and across the nose.
    blush = mirrored(blur(ellipse(0.265, 0.50, 0.085, 0.06, -0.35), 0.03))
    blush = norm(blush) * (1 - eye_soft)
    flush = mirrored(blur(ellipse(0.29, 0.485, 0.13, 0.08, -0.25), 0.035))
    flush = np.maximum(flush, blur(ellipse(0.5, 0.47, 0.07, 0.028), 0.02))
    flush = norm(flush) * (1 - eye_soft)
    # Shadow on the lid: from the lash line up to 60 % of the way to the brow, fading upwards.
    lid = pts(UPPER_LID)
    brow_low = pts(BROW_LOWER)
    brow_v = np.interp(lid[:, 0], brow_low[:, 0], brow_low[:, 1])
    top = np.stack([lid[:, 0], lid[:, 1] + (brow_v - lid[:, 1]) * 0.62], axis=1)
    lid_region = fill(np.concatenate([lid, top[::-1]]))
    d_lid, _ = polyline_distance(lid)
    gap = np.interp(GU, lid[:, 0], lid[:, 1] - brow_v)
    fade = 1 - smooth(d_lid, 0.0, np.maximum(gap * 0.62, 1e-3))
    shadow = mirrored(blur(lid_region, 0.008) * (0.35 + 0.65 * fade)) * (1 - eye)
    shadow = norm(shadow)
    # Liner: along the upper lash line, thicker toward the outer corner, with a short wing.
    wing = np.array([lid[0] + (lid[0] - lid[1]) * 1.2 + np.array([-0.012, -0.012])])
    line = np.concatenate([wing, lid])
    d, along = polyline_distance(line - np.array([0, 0.003]))
    width = 0.0035 + 0.004 * (1 - along)
    liner = mirrored(smooth(-d, -width, -0.5 * width)) * (1 - eye)
    # Lash: a band of strands above the upper lid and a faint one under the lower lid.
    d_up, along_up = polyline_distance(lid - np.array([0, 0.008]))
    strands = 0.55 + 0.45 * np.sin(along_up * np.pi * 70) ** 2
    upper = smooth(-d_up, -0.007, -0.003) * strands * smooth(along_up, 0.0, 0.15)
    d_low, _ = polyline_distance(pts(LOWER_LID) + np.array([0, 0.004]))
    lash = mirrored(np.maximum(upper, 0.45 * smooth(-d_low, -0.003, -0.001))) * (1 - eye)
    # Brows: the natural brow where faces usually have it, and two drawn shapes over it.
    natural = mirrored(norm(blur(fill(np.concatenate([pts(BROW_UPPER), pts(BROW_LOWER)[::-1]])), 0.005)))
    outer = (pts([70])[0] + pts([46])[0]) / 2
    inner = (pts([107])[0] + pts([55])[0]) / 2
    tt = np.linspace(0, 1, 24)[:, None]
    straight_line = lerp_line(outer + np.array([0.004, -0.004]), inner, tt)
    straight = mirrored(brow_band(straight_line, lambda a: 0.009 + 0.007 * a))
    arch_line = lerp_line(outer + np.array([0.004, 0.002]), inner, tt)
    # The arch peaks about 40 % of the way from the outer end.
    arch_line[:, 1] -= 0.032 * np.sin(np.pi * tt[:, 0] ** 0.75)
    arch = mirrored(brow_band(arch_line, lambda a: 0.008 + 0.008 * a))
    # Contour: under the cheekbones toward the mouth, the sides of the nose, the jaw and the temples.
    contour = blur(ellipse(0.17, 0.585, 0.12, 0.03, -0.45), 0.02)
    contour = np.maximum(contour, blur(ellipse(0.455, 0.44, 0.012, 0.07), 0.01) * 0.8)
    contour = np.maximum(contour, blur(ellipse(0.12, 0.75, 0.07, 0.12, -0.5), 0.03) * 0.7)
    contour = np.maximum(contour, blur(ellipse(0.10, 0.28, 0.05, 0.09), 0.03) * 0.6)
    contour = norm(mirrored(contour)) * (1 - eye_soft)
    # Highlight: cheekbone tops, nose bridge, forehead, chin and the cupid's bow.
    hl = blur(ellipse(0.24, 0.445, 0.075, 0.022, -0.35), 0.015)
    hl = np.maximum(hl, blur(ellipse(0.5, 0.43, 0.010, 0.085), 0.008))
    hl = np.maximum(hl, blur(ellipse(0.5, 0.20, 0.06, 0.05), 0.02) * 0.8)
    hl = np.maximum(hl, blur(ellipse(0.5, 0.875, 0.04, 0.022), 0.012) * 0.8)
    hl = np.maximum(hl, blur(ellipse(0.5, 0.655, 0.018, 0.006), 0.004) * 0.7)
    highlight = norm(mirrored(hl)) * (1 - eye_soft)
    # Freckles: seeded dots over the nose and the upper cheeks.
    rng = np.random.default_rng(12)
    region = ellipse(0.5, 0.475, 0.26, 0.075)
    freckles = np.zeros(GU.shape)
    for _ in range(260):
        u, v = rng.uniform(0.24, 0.76), rng.uniform(0.40, 0.55)
        if region[min(int(v * SIDE), SIDE - 1), min(int(u * SIDE), SIDE - 1)] <= 0.05:
            continue
        r = rng.uniform(0.0022, 0.0045)
        dot = smooth(-np.hypot(GU - u, GV - v), -r, -0.35 * r) * rng.uniform(0.5, 1.0)
        freckles = np.maximum(freckles, dot)
    return {
        'tl': (lip, blush, flush), 'tr': (shadow, liner, lash),
        'bl': (natural, straight, arch), 'br': (contour, highlight, freckles),
    }


def to_bytes(ch):
    return np.clip(np.round(np.clip(ch, 0, 1) * 255), 0, 255).astype(np.uint8)


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b''.join(b'\x00' + rgb[y].tobytes() for y in range(h))

    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(png)
    os.replace(tmp, path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', '..', 'app', 'assets', 'fx', 'makeup.png')
    m = masks()
    atlas = np.zeros((2 * SIDE, 2 * SIDE, 3), np.uint8)
    for key, (r0, c0) in {'tl': (0, 0), 'tr': (0, SIDE), 'bl': (SIDE, 0), 'br': (SIDE, SIDE)}.items():
        atlas[r0:r0 + SIDE, c0:c0 + SIDE] = np.stack([to_bytes(ch) for ch in m[key]], axis=2)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_png(out, atlas)


if __name__ == '__main__':
    main()
