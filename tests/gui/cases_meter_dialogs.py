"""The meter's dialogs as a person uses them: the files stored on the meter's card, downloaded
from Meter > Download into CSV files, and deleted from the card; a download cut short, which the
window and the data map mark and no automatic save writes, and which is kept once its card copy
is deleted."""

import os
import re

from zor8gui import StepFailed
from registry import case
from cases_main_window import meter_ready, read_rows
from cases_maintenance import top

CARD_ARGS = ["--rate", "20", "--org", "GUI-SIM", "--card-files", "3", "--card-groups", "40"]
SETTINGS = "[System]\nLanguageID=2\nIsAutoSave=1\n"


def card_value(k, item, n):
    """Value of item (0 ambient, 1..8 channels) of group n (from 0) of card file k."""
    return 100.0 * k + item + 0.01 * (n + 1)


def check_card_rows(rows, k, groups):
    if len(rows) != groups:
        raise StepFailed("the file holds %d rows, the card file %d" % (len(rows), groups))
    for col, item in [(1, 0)] + [(2 + c, c) for c in range(1, 9)]:
        factor = None
        for n, r in enumerate(rows):
            if int(r[0]) != n + 1:
                raise StepFailed("row %d has sample %s" % (n, r[0]))
            v, expected = float(r[col]), card_value(k, item, n)
            factor = factor or v / expected
            if abs(v - factor * expected) > abs(factor * expected) * 2e-6 + 1e-6:
                raise StepFailed("row %d column %d is %s, expected %s" % (n, col, v, expected))


@case(sim_args=CARD_ARGS, settings=SETTINGS)
def download_and_delete_files_stored_on_the_meter(s):
    meter_ready(s)
    with s.step("open Meter > Download"):
        s.menu("Meter", "Download")
        box = s.dialog("File Down")
    with s.step("the card's three files are listed with their groups"):
        items = []

        def listed():
            items[:] = [i for i in s.find_all("list item", None, box) if "(40)" in i.name]
            return len(items) == 3
        s.wait_until("three files in the list", listed)
        names = sorted(i.name.split("(")[0] for i in items)
        s.screenshot("file-down-listed", box)
    with s.step("check the first two and download them"):
        for i in items[:2]:
            i.click()
            s.key("space")
        s.find("push button", "OK", box).click()
        s.wait_until("the window to close", lambda: s.no_window("dialog", "File Down"))
    with s.step("each downloaded file holds the card's values"):
        s.wait_until("two CSV files", lambda: len(s.files("Data/*.csv")) == 2)
        for path in s.files("Data/*.csv"):
            k = names.index(os.path.basename(path)[:-4]) + 1
            check_card_rows(read_rows(path), k, 40)
    with s.step("delete the third file from the card"):
        s.menu("Meter", "Download")
        box = s.dialog("File Down")
        third = s.find("list item", names[2] + "(40)", box)
        third.click()
        s.key("space")
        s.find("push button", "Delete", box).click()
        s.wait_sim_log("deleted " + names[2])
        s.wait_until("its row to leave the list",
                     lambda: not s.find_all("list item", names[2] + "(40)", box))
        s.find("push button", "Cancel", box).click()
        s.wait_until("the window to close", lambda: s.no_window("dialog", "File Down"))


@case(sim_args=["--rate", "20", "--org", "GUI-SIM", "--card-files", "1", "--card-groups", "3000",
                "--card-fault", "refuse@3"], settings=SETTINGS)
def a_download_cut_short_is_marked_and_never_saved_as_whole(s):
    meter_ready(s)
    with s.step("open Meter > Download and download the card's file"):
        s.menu("Meter", "Download")
        box = s.dialog("File Down")
        item = s.find("list item", re.compile(r".*\(3000\)"), box)
        name = item.name.split("(")[0]
        item.click()
        s.key("space")
        s.find("push button", "OK", box).click()
    with s.step("the window stays and says what was cut short"):
        said = re.compile(r"File \[%s\] is incomplete: only 18 of 3000 groups arrived.*" % name,
                          re.S)
        s.find("label", said, box)
        s.screenshot("file-down-cut-short", box)
        s.find("push button", "Cancel", box).click()
        s.wait_until("the window to close", lambda: s.no_window("dialog", "File Down"))
    with s.step("the data map lists it, and no file holds it"):
        s.find("table cell", name, s.find("tree", "Data File", s.main_window()))
        if s.files("Data/**/*.csv"):
            raise StepFailed("a file cut short was written: %s" % s.files("Data/**/*.csv"))
    with s.step("File > Exit writes no file cut short"):
        s.menu("File", "Exit")
        s.find("push button", "OK", s.dialog("Prompt")).click()
        s.wait_until("the program to end", lambda: s.app.poll() is not None, check_app=False)
        if s.files("Data/**/*.csv"):
            raise StepFailed("a file cut short was written at exit: %s" % s.files("Data/**/*.csv"))


@case(sim_args=["--rate", "20", "--org", "GUI-SIM", "--card-files", "1", "--card-groups", "3000",
                "--card-fault", "refuse@3"], settings=SETTINGS)
def deleting_a_file_cut_short_asks_first_and_keeps_what_came(s):
    meter_ready(s)
    with s.step("a download of the card's file is cut short by a refusal"):
        s.menu("Meter", "Download")
        box = s.dialog("File Down")
        item = s.find("list item", re.compile(r".*\(3000\)"), box)
        name = item.name.split("(")[0]
        item.click()
        s.key("space")
        s.find("push button", "OK", box).click()
        s.find("label", re.compile(r"File \[%s\] is incomplete.*" % name, re.S), box)
    with s.step("Delete asks first, naming the file and what this PC holds of it"):
        s.find("push button", "Delete", box).click()
        ask = top(s, "Delete")
        s.find("label", re.compile(r".*%s \(18/3000\).*" % name, re.S), ask)
        s.screenshot("file-down-delete-cut-short")
        s.find("push button", "Yes", ask).click()
        s.wait_sim_log("deleted " + name)
        s.wait_until("its row to leave the list",
                     lambda: not s.find_all("list item", re.compile(r".*\(3000\)"), box))
        s.find("push button", "Cancel", box).click()
        s.wait_until("the window to close", lambda: s.no_window("dialog", "File Down"))
    with s.step("File > Exit keeps what came, marked incomplete, beside the whole downloads"):
        s.menu("File", "Exit")
        s.find("push button", "OK", s.dialog("Prompt")).click()
        s.wait_until("the program to end", lambda: s.app.poll() is not None, check_app=False)
        files = s.files("Data/**/*.csv")
        if [os.path.relpath(f, os.path.join(s.work, "Data")) for f in files] != \
                [name + "_incomplete.csv"]:
            raise StepFailed("files kept: %s" % files)
        check_card_rows(read_rows(files[0]), 1, 18)
