"""Makes the README's pictures: the main window of the demo (a simulated meter recording) with
live curves, in English and in Chinese, under a private X server.

  /usr/bin/python3 scripts/screenshots.py --app PATH --sim PATH --out DIR [--samples N]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui"))

from zor8gui import Session, StepFailed  # noqa: E402

LANGUAGES = {
    # file suffix: (settings language, caption of the sample count)
    "en": (2, "Data Number"),
    "zh": (1, "数据条数"),
}


def shoot(args, lang):
    language, count_caption = LANGUAGES[lang]
    settings = "[System]\nLanguageID=%d\nIsAutoSave=0\nDebugLevel=1\n" % language
    logs = tempfile.mkdtemp(prefix="zor8-shot-")
    with Session("screenshot-" + lang, logs, args.app, args.sim,
                 sim_args=["--rate", "10", "--org", "ZOR8-DEMO", "--seed", "1"],
                 sim_signal="demo", settings=settings,
                 app_env={"ZOR8_AUTOSTART": "1", "ZOR8_AUTOSTOP": "0"}) as s:
        window = s.main_window()
        s.find("page tab", re.compile(r".*\(ZOR8-DEMO\)"), window)

        def samples():
            try:
                return int(s.value_of(count_caption, window)) >= args.samples
            except (ValueError, StepFailed):
                return False

        s.wait_until("%d samples on screen" % args.samples, samples, timeout=args.samples)
        path = os.path.join(args.out, "screenshot-%s.png" % lang)
        s.screenshot(lang, node=window, path=path)
        print(path)
    shutil.rmtree(logs)  # kept only when something failed


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--app", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--samples", type=int, default=450)
    p.add_argument("languages", nargs="*", default=sorted(LANGUAGES))
    p.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.one:
        shoot(args, args.languages[0])
        return
    # A session of its own for each picture: the accessibility client keeps its first bus.
    for lang in args.languages:
        subprocess.run([sys.executable, os.path.abspath(__file__), "--one", "--app", args.app,
                        "--sim", args.sim, "--out", args.out, "--samples", str(args.samples),
                        lang], check=True)


if __name__ == "__main__":
    main()
