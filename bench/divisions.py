#!/usr/bin/env python3
"""Floating-point divisions executed per call in one shared object, from a
callgrind file written with --dump-instr=yes --compress-pos=no
--compress-strings=no: divisions.py CALLGRIND_FILE OBJECT CALLS

Each address of OBJECT that executed is looked up in the object's
disassembly; the division instructions among them are added up, a packed
one counted once as an instruction and once per lane as divisions.
"""
import re
import subprocess
import sys


def executed(path, obj):
    """Self counts per instruction address of obj."""
    counts = {}
    inside = False
    after_call = False
    with open(path) as f:
        for line in f:
            if line.startswith("ob="):
                inside = line[3:].strip() == obj
                continue
            if line.startswith("calls="):
                # The next line is the call's inclusive cost, not this
                # instruction's own.
                after_call = True
                continue
            if not line[:1].isdigit() and not line.startswith("0x"):
                continue
            if after_call:
                after_call = False
                continue
            if not inside:
                continue
            fields = line.split()
            if len(fields) < 3:
                continue
            addr = int(fields[0], 16)
            counts[addr] = counts.get(addr, 0) + int(fields[2])
    return counts


# Lanes of each double or single division; the VEX forms as their SSE ones,
# a 256-bit register doubling the lanes.
LANES = {"divsd": 1, "divss": 1, "divpd": 2, "divps": 4}


def divisions(obj):
    """Address -> (mnemonic, lanes) of every floating-point division."""
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", obj],
                         check=True, capture_output=True, text=True).stdout
    found = {}
    pattern = re.compile(r"^\s*([0-9a-f]+):\s+(v?div[sp][sd])\s+(.*)$")
    for line in out.splitlines():
        m = pattern.match(line)
        if not m:
            continue
        name = m.group(2)
        lanes = LANES[name.lstrip("v")]
        if name.startswith("v") and "%ymm" in m.group(3):
            lanes *= 2
            name += " (256-bit)"
        found[int(m.group(1), 16)] = (name, lanes)
    return found


def main():
    path, obj, calls = sys.argv[1], sys.argv[2], int(sys.argv[3])
    counts = executed(path, obj)
    instructions = lanes = 0
    by_kind = {}
    for addr, (name, n) in divisions(obj).items():
        c = counts.get(addr, 0)
        instructions += c
        lanes += c * n
        by_kind[name] = by_kind.get(name, 0) + c
    kinds = ", ".join(f"{k} {v / calls:.0f}" for k, v in sorted(by_kind.items()) if v)
    print(f"{instructions / calls:.0f} {lanes / calls:.0f} {kinds}")


if __name__ == "__main__":
    main()
