#!/usr/bin/env python3
"""Checks that PyYAML, a YAML 1.1 reader, reads the strings round_trip_test
wrote as the same strings.

usage: pyyaml_reads.py WRITTEN.yaml STRINGS.json

STRINGS.json is the list of strings; WRITTEN.yaml holds each as
values.case-<i>, items[i] and a key of keys (keys.<string>: case-<i>).
Exits 77 when PyYAML is not installed, 1 naming each difference."""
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

cases = {"case-%d" % i: text for i, text in enumerate(strings)}
wanted = {
    "values": cases,
    "items": strings,
    "keys": {text: case for case, text in cases.items()},
}
differences = 0
for section, want in wanted.items():
    got = document.get(section)
    if got != want:
        differences += 1
        print("PyYAML read %s differently: %r" % (section, got)[:2000])
sys.exit(1 if differences else 0)
