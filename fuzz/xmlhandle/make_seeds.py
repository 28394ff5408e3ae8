#!/usr/bin/env python3
"""Writes the seeds of the XML handle's editing commands (run in this folder): a tree, a NUL,
then commands as the fuzz entry reads them (a byte per command, texts to a line end,
numbers low byte first)."""
import struct

SET_PATH, SELECT_PATH, SELECT_INDEX, LONG, ULONG, FLOAT, DOUBLE, STRING, ADD, DELETE, ACCESS, \
    ATTRIB, COPY, WRITE, PASS, SWAP = range(16)
ASK = 0x10  # with "found": a missing node is no error

def text(s):
    return s.encode("utf-8") + b"\n"

tree = open("corpus/tree.xml", "rb").read()

# Every value setter on the typed nodes, reached by path and by index.
values = bytes([SET_PATH | ASK]) + text("/header/items/gain")
values += bytes([FLOAT]) + struct.pack("<f", 7.25)
values += bytes([SET_PATH]) + text("/header/items/count") + bytes([ULONG]) + struct.pack("<I", 4294967295)
values += bytes([SET_PATH]) + text("/header/items/device/items/hidden") + bytes([LONG]) + struct.pack("<i", -2147483648)
values += bytes([SET_PATH]) + text("/header/items") + bytes([SELECT_INDEX, 4]) + bytes([DOUBLE]) + struct.pack("<d", 45001.125)
values += bytes([SELECT_PATH | ASK]) + text("/header/items/note") + bytes([STRING]) + text("neue Zeile")
values += bytes([SELECT_PATH | ASK]) + text("~/items") + bytes([WRITE]) + text("/header/items/device")
open("corpus/edit_values", "wb").write(tree + b"\0" + values)

# Nodes and attributes added and deleted, the selection copied to the other handle.
nodes = bytes([SET_PATH]) + text("/header/items/device") + bytes([ADD, 4]) + text("channel")
nodes += bytes([ATTRIB]) + text("ENU") + text("Channel") + bytes([ACCESS, 1])
nodes += bytes([COPY | ASK, SWAP]) + bytes([PASS]) + text("/") + bytes([SWAP])
nodes += bytes([SET_PATH]) + text("/header/items/device/items/serial") + bytes([SELECT_PATH]) + text("/header/items/device")
nodes += bytes([DELETE]) + bytes([SELECT_INDEX, 0]) + bytes([WRITE]) + text("/")
open("corpus/edit_nodes", "wb").write(tree + b"\0" + nodes)
