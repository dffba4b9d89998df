"""Runs one GUI case in a session of its own, or lists the cases.

  run_case.py --list
  run_case.py --app PATH --sim PATH --out DIR CASE

Each case runs in its own process: the accessibility client binds to one bus per process.
"""

import argparse
import importlib
import os
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from registry import CASES  # noqa: E402

# Every cases_*.py module registers its cases when it is imported.
for _file in sorted(os.listdir(HERE)):
    if _file.startswith("cases_") and _file.endswith(".py"):
        importlib.import_module(_file[:-3])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--list", action="store_true")
    p.add_argument("--app")
    p.add_argument("--sim")
    p.add_argument("--out")
    p.add_argument("case", nargs="?")
    a = p.parse_args()
    if a.list:
        print("\n".join(sorted(CASES)))
        return 0
    if a.case not in CASES:
        p.error("unknown case %r; --list names them" % a.case)
    from zor8gui import Session
    fn, options = CASES[a.case]
    out = os.path.join(a.out, a.case)
    began = time.monotonic()
    try:
        with Session(a.case, out, a.app, a.sim, **options) as s:
            fn(s)
    except Exception:
        traceback.print_exc()
        log = os.path.join(out, "app.err")
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                tail = f.readlines()[-25:]
            print("the program's last lines (%s):\n%s" % (log, "".join(tail)), end="")
        print("%s failed after %.1f s; output in %s" % (a.case, time.monotonic() - began, out))
        return 1
    print("%s passed in %.1f s" % (a.case, time.monotonic() - began))
    return 0


if __name__ == "__main__":
    sys.exit(main())
