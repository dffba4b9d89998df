"""The main window as a person uses it: the meter's tab, a recording from the menu and from the
toolbar, the language switch, the meter's about box and the exit."""

import os
import re

from zor8gui import StepFailed
from registry import case

ORG = "GUI-SIM"
SERIAL = "GUI0000001"
SIM_ARGS = ["--rate", "20", "--org", ORG, "--sn", SERIAL]
METER_TAB = re.compile(r".*\(" + ORG + r"\)")

# Captions of the main window in both languages (the program's own texts).
TEXTS = {
    "en": {"File": "File", "Meter": "Meter", "Language": "Language", "Help": "Help",
           "Run": "Run", "Stop": "Stop", "Exit": "Exit", "Chinese": "Chinese",
           "English": "English"},
    "zh": {"File": "文件", "Meter": "仪表", "Language": "语言", "Help": "帮助",
           "Run": "运行", "Stop": "停止", "Exit": "退出", "Chinese": "中文",
           "English": "英文"},
}


def meter_ready(s):
    """Waits until the meter's tab shows and Run can be used, and returns the tab."""
    with s.step("the meter's tab appears"):
        tab = s.find("page tab", METER_TAB, s.main_window())
    with s.step("the meter is ready to record"):
        run = s.toolbar_button("Run")
        s.wait_until("Run to be enabled", lambda: run.enabled)
    return tab


def samples_shown(s):
    """The number of samples the meter page shows, -1 when it shows none."""
    try:
        return int(s.value_of("Data Number", s.main_window()))
    except (ValueError, StepFailed):
        return -1


def read_rows(path):
    """The sample rows of a run-data file, as lists of cells."""
    rows, in_rows = [], False
    with open(path, encoding="utf-8-sig", errors="replace") as f:
        for line in f:
            cells = line.strip().split(",")
            if not in_rows:
                in_rows = cells[0] == "SampleIndex"
                continue
            if line.strip():
                rows.append(cells)
    return rows


def check_formula_values(rows, sent):
    """Every sample the meter sent is in the file, once, with the values it carried: the test
    formula 20 + item + 0.01 n, up to one unit factor per column."""
    if len(rows) != sent:
        raise StepFailed("the file holds %d samples, the meter sent %d" % (len(rows), sent))
    first = int(rows[0][0])
    columns = [(1, 0)] + [(2 + c, c) for c in range(1, 9)]  # ambient, then channels 1..8
    for i, r in enumerate(rows):
        if int(r[0]) != first + i:
            raise StepFailed("row %d has sample %s, expected %d" % (i, r[0], first + i))
    for col, item in columns:
        factor = None
        for r in rows:
            n = int(r[0]) - first + 1  # the meter counts from 1
            expected = 20.0 + item + 0.01 * n
            try:
                v = float(r[col])
            except (IndexError, ValueError):
                raise StepFailed("sample %s has no value in column %d" % (r[0], col))
            if factor is None:
                factor = v / expected
            if abs(v - factor * expected) > abs(factor * expected) * 2e-5 + 1e-6:
                raise StepFailed("sample %s column %d is %s, expected %s"
                                 % (r[0], col, v, factor * expected))


def record(s, start, stop):
    """Starts a host recording, waits for samples on screen, stops it, and checks the file."""
    meter_ready(s)
    with s.step("start the recording"):
        start()
        s.wait_sim_log(r"recording \d+ started by the host")
    with s.step("samples arrive on screen"):
        s.wait_until("20 samples on the meter page", lambda: samples_shown(s) >= 20)
    with s.step("stop the recording"):
        stop()
        sent = int(s.wait_sim_log(r"recording stopped after (\d+) samples").group(1))
    with s.step("the saved file holds every sample"):
        files = s.wait_until("the recording's CSV file",
                             lambda: [f for f in s.files() if len(read_rows(f)) >= sent])
        if len(files) != 1:
            raise StepFailed("expected one CSV file, found %s" % s.files())
        check_formula_values(read_rows(files[0]), sent)
    with s.step("the data file list names the file, and picking it shows it"):
        name = os.path.splitext(os.path.basename(files[0]))[0]
        entry = s.find("table cell", name, s.find("tree", "Data File", s.main_window()))
        entry.click()
        s.wait_until("the picked file to be the data source",
                     lambda: s.value_of("Data Source", s.main_window()) == name)
    with s.step("Run is offered again"):
        run = s.toolbar_button("Run")
        s.wait_until("Run to be enabled again", lambda: run.enabled)


@case(sim_args=SIM_ARGS)
def meter_tab_shows_its_caption(s):
    tab = meter_ready(s)
    with s.step("the meter's tab is in front and the only tab"):
        s.wait_until("the meter's tab to be in front", lambda: tab.has_state("selected"))
        bar = s.find("page tab list", METER_TAB, s.main_window())
        tabs = [t.name for t in bar.children() if t.role == "page tab"]
        if tabs != [tab.name]:
            raise StepFailed("the page control shows the tabs %s" % tabs)


@case(sim_args=SIM_ARGS)
def record_from_the_menu(s):
    record(s, lambda: s.menu("Meter", "Run"), lambda: s.menu("Meter", "Stop"))


@case(sim_args=SIM_ARGS)
def record_from_the_toolbar(s):
    record(s, lambda: s.toolbar_button("Run").click(), lambda: s.toolbar_button("Stop").click())


@case(sim_args=SIM_ARGS)
def language_switch_renames_menus_and_buttons(s):
    meter_ready(s)
    for lang, via in (("zh", TEXTS["en"]), ("en", TEXTS["zh"])):
        t = TEXTS[lang]
        with s.step("switch to " + lang):
            s.menu(via["Language"], via["Chinese" if lang == "zh" else "English"])
        with s.step("menus in " + lang):
            bar = s.menu_bar()
            for key in ("File", "Meter", "Language", "Help"):
                s.find("menu item", t[key], bar)
        with s.step("toolbar buttons in " + lang):
            for key in ("Run", "Stop", "Exit"):
                s.toolbar_button(t[key])


@case(sim_args=SIM_ARGS)
def about_meter_shows_organisation_and_serial(s):
    meter_ready(s)
    with s.step("open Help > About Meter"):
        s.menu("Help", "About Meter")
        box = s.dialog("About Meter")
    with s.step("the box shows the meter's organisation and serial number"):
        org = s.value_of("Organization Name:", box)
        serial = s.value_of("S/N:", box)
        if (org, serial) != (ORG, SERIAL):
            raise StepFailed("About Meter shows %r and %r" % (org, serial))
    with s.step("OK closes the box"):
        s.find("push button", "OK", box).click()
        s.wait_until("the box to close", lambda: s.no_window("dialog", "About Meter"))


@case(sim_args=SIM_ARGS)
def exit_asks_and_closes_in_order(s):
    meter_ready(s)
    with s.step("File > Exit asks, and Cancel keeps the program"):
        s.menu("File", "Exit")
        ask = s.dialog("Prompt")
        s.find("label", "are you sure ?", ask)
        s.find("push button", "Cancel", ask).click()
        s.wait_until("the question to close", lambda: s.no_window("dialog", "Prompt"))
        s.main_window()
    with s.step("File > Exit and OK end the program"):
        s.menu("File", "Exit")
        s.find("push button", "OK", s.dialog("Prompt")).click()
        code = s.wait_until("the program to end",
                            lambda: s.app.poll() is not None and ("ended", s.app.returncode),
                            check_app=False)[1]
        if code != 0:
            raise StepFailed("the program ended with code %s" % code)
    with s.step("the settings were written at the end"):
        text = s.settings_text()
        if "LanguageID=2" not in text or "IsAutoSave=1" not in text:
            raise StepFailed("settings after exit:\n" + text)
        if "host closed the port" not in s.sim_log():
            s.wait_sim_log("host closed the port")


@case(sim_args=SIM_ARGS, settings="[System]\nLanguageID=2\nIsAutoSave=1\nDebugLevel=3\n")
def debug_tab_edit_takes_typed_text(s):
    """At debug level 3 the debug tab shows, and its data edit takes what is typed."""
    meter_ready(s)
    with s.step("open the debug tab"):
        s.find("page tab", "Debug", s.main_window()).click()
    with s.step("type into the data edit"):
        edit = s.find("text", "Data", s.main_window())
        edit.type_text("Ab 12.5")
        s.wait_until("the typed text in the edit", lambda: edit.text == "Ab 12.5")
        edit.type_text("7")
        s.wait_until("the edit replaced by the new text", lambda: edit.text == "7")
