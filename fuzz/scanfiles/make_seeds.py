#!/usr/bin/env python3
"""Writes the seed files of the scan-files fuzz corpus: each begins with the byte that picks
the reader (0 scan raw data, 1 photometer scan text, 2 photometer scan binary, 3 scan list).
    python3 make_seeds.py <folder>"""
import struct
import sys

out = sys.argv[1]


def put(name, kind, body):
    with open(f"{out}/{name}", "wb") as f:
        f.write(bytes([kind]) + body)


# Scan raw data: records of (data bytes, phi, count) and count entries (theta, reserved,
# level); 100 % is an overload.
raw = b""
for phi, levels in ((0.0, (10.0, 55.5, 100.0)), (15.0, (12.0, 60.0)), (30.0, (9.0, 100.0, 40.0, 20.0))):
    raw += struct.pack("<Ifi", 12 * len(levels), phi, len(levels))
    for k, level in enumerate(levels):
        raw += struct.pack("<fIf", 90.0 + 5.0 * k, 0, level)
put("rawdata", 0, raw)

# Photometer scan: identifier, version, count, then per sample time, phi, theta, area,
# value, flags (hex), load as text; in the binary file the columns one after the other.
ident, version = 0x6B964A5E, 1
samples = [(45000.5 + i / 86400.0, 0.0, 90.0 + 10.0 * i, 0.01, 100.0 + i, 0x0F if i else 0x01, 12.5 * i) for i in range(4)]
text = f"{ident}\n{version}\n{len(samples)}\n".encode()
for s in samples:
    text += ("%.15g %.3f %.3f %g %g %X %.2f\n" % s).encode()
put("photometer_text", 1, text)
binary = struct.pack("<Iii", ident, version, len(samples))
for column in range(5):
    binary += b"".join(struct.pack("<d", s[column]) for s in samples)
binary += b"".join(struct.pack("<i", s[5]) for s in samples)
binary += b"".join(struct.pack("<d", s[6]) for s in samples)
put("photometer_binary", 2, binary)

# Scan list: header, comment, scans of range1 range2 measure-mode scan-mode phi theta1
# theta2 delta-theta.
put("scanlist", 3, b"PhotometerScanList\n# phi scans\n1 2 0 1 0 0 180 5\n2 2 3 0 90.5 10 170 2.5\n")
