#!/usr/bin/env python3
"""Writes the seed files of the configuration-files fuzz corpus, each behind the byte that
picks the file (0 product configuration, 1 camera file, 2 colour file, 3 project information
template, 4 camera serial ini); the project template is the one the programs ship.
    python3 make_seeds.py <folder> <project information template>"""
import sys

out, template = sys.argv[1], sys.argv[2]


def put(name, kind, text):
    body = text if isinstance(text, bytes) else text.replace("\n", "\r\n").encode("cp1252")
    with open(f"{out}/{name}", "wb") as f:
        f.write(bytes([kind]) + body)


put("configuration", 0, """[Conversion]
Threads=2
[ProjectEditor]
Available=1
Directory=/tmp/projects
[LvkFilter]
Number=2
Current=1
Use=1
[LvkFilter/Filter0]
Library=libQVLvkFilterPlaneProjDLL.so
[LvkFilter/Filter1]
Library=../outside/libfilter.so
[MoveList/FixedParam]
Stromzufuhr=1
""")
put("camera", 1, """[TCameraConnector]
ConnectorClass=Conn
[TCamera]
CameraClass=Cam
[Cam]
UseFilterWheel=0
[Conn]
UseFilterWheel=0
""")
put("colour", 2, """[ColorDistorsion]
RefPosition=1
PSNumber=2
[ColorDistorsion\\Position0]
dM11=1
dM22=1
dX=0.5
cube_X_x=1
inv_dM11=1
[ColorDistorsion\\Position1]
dM11=1.01
dM12=0.002
dY=-0.25
inv_cube_Y_y=1
""")
with open(template, "rb") as f:
    put("template", 3, f.read())
put("serial", 4, """[CameraLink]
MANUFACTURER=SERIAL
CLPORT=NO
SPEED=115200
TIMEOUT_FIRSTBYTE=500
TIMEOUT_READ=100
TIMEOUT_WRITE=100
""")
# The configuration as editors elsewhere save it: UTF-8 without a mark with LF line ends, and
# UTF-16 (refused).
put("configuration_utf8_lf", 0, "; von Hand\n[Gruss]\nText=Grüße\n[Conversion]\nThreads=2\n".encode("utf-8"))
put("configuration_utf16", 0, "\ufeff[Conversion]\r\nThreads=2\r\n".encode("utf-16-le"))
