#!/usr/bin/env python3
"""The sources the packed-reference check must parse: those of src/, tools/, fuzz/ and tests/ in
compile_commands.json that name a field wider than a byte of a packed record after '.' or '->',
themselves or through a project header they include at any depth. A file that names none cannot
bind a reference to one; skipping it saves its parse, the whole cost of the check.

    packed_ref_files.py BUILD_DIR ROOT
"""
import json
import os
import re
import sys

DIRS = ("src", "tools", "fuzz", "tests")
BYTE = re.compile(r"^\s*(?:const\s+)?(?:u?int8_t|char|bool|unsigned char|signed char)\b")
PACKED = re.compile(r"(?:struct|union)\s+\[\[gnu::packed\]\][^{;]*\{")
INCLUDE = re.compile(r'#include\s+"([^"]+)"')


def packed_field_names(texts):
    names = set()
    for text in texts:
        for m in PACKED.finditer(text):
            depth, i = 1, m.end()
            while depth and i < len(text):
                depth += {"{": 1, "}": -1}.get(text[i], 0)
                i += 1
            for decl in text[m.end():i].split(";"):
                decl = re.sub(r"//[^\n]*", "", decl).strip()
                if not decl or BYTE.match(decl) or "(" in decl:
                    continue
                last = re.search(r"(\w+)\s*(?:\[[^\]]*\])*\s*(?:=[^;]*)?$", decl)
                if last:
                    names.add(last.group(1))
    return names


def main():
    build, root = sys.argv[1], os.path.realpath(sys.argv[2])
    texts = {}
    for d in DIRS:
        for path, _, files in os.walk(os.path.join(root, d)):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    p = os.path.join(path, f)
                    texts[p] = open(p, encoding="utf-8", errors="replace").read()
    names = packed_field_names(texts.values())
    use = re.compile(r"(?:\.|->)\s*(?:" + "|".join(sorted(names, key=len, reverse=True)) + r")\b")
    direct = {p for p, t in texts.items() if use.search(t)}
    by_name = {}
    for p in texts:
        by_name.setdefault(os.path.basename(p), []).append(p)
    includes = {p: INCLUDE.findall(t) for p, t in texts.items()}
    memo = {}

    def names_a_field(p, seen):
        if p in memo:
            return memo[p]
        found = p in direct
        for inc in includes.get(p, ()) if not found else ():
            for h in by_name.get(os.path.basename(inc), ()):
                if h not in seen and names_a_field(h, seen | {p}):
                    found = True
                    break
            if found:
                break
        memo[p] = found
        return found

    for e in json.load(open(os.path.join(build, "compile_commands.json"))):
        f = e["file"]
        if "_autogen" in f or not any(f.startswith(f"{root}/{d}/") for d in DIRS):
            continue
        if f not in texts or names_a_field(f, frozenset()):
            print(f)


main()
