#!/usr/bin/env python3
"""Checks that PyYAML, a YAML 1.1 reader, reads the strings round_trip_test
wrote as the same strings.

usage: pyyaml_reads.py WRITTEN.yaml STRINGS.json

STRINGS.json is the list of strings; WRITTEN.yaml holds each as
values.case-<i>, items[i] and a key of keys (keys.<string>: case-<i>).
Exits 77 when PyYAML is not installed, 1 naming the differences."""
import json
import sys

try:
    import yaml
except ImportError:
    sys.exit(77)

with open(sys.argv[1], encoding="utf-8") as f:
    document = yaml.safe_load(f)
with open(sys.argv[2], encoding="utf-8") as f:
    strings = json.load(f)

values = document.get("values") or {}
items = document.get("items") or []
keys = document.get("keys") or {}
keys_read = {case: key for key, case in keys.items()}
differences = []
for i, text in enumerate(strings):
    case = "case-%d" % i
    for where, got in (("values." + case, values.get(case)),
                       ("items[%d]" % i, items[i] if i < len(items) else None),
                       ("the key of " + case, keys_read.get(case))):
        if got != text:
            differences.append("%s: wrote %r, PyYAML read %r" % (where, text[:80], got))
for line in differences[:40]:
    print(line)
sys.exit(1 if differences else 0)
