"""A full disk as a person meets it: Save As onto a full disk tells which file and why in a box,
and File > Exit with a recording that cannot be saved asks what to do with it."""

import os
import re
import resource

from zor8gui import StepFailed
from registry import case
from cases_main_window import SIM_ARGS, meter_ready, samples_shown

# Debug level 0: no red line goes to the error log, whose own failure would be another box.
NO_AUTOSAVE = "[System]\nLanguageID=2\nIsAutoSave=0\nDebugLevel=0\n"


def fill_disk(s):
    """From now on no file of the program can grow: writes fail with "File too large"."""
    _, hard = resource.prlimit(s.app.pid, resource.RLIMIT_FSIZE)
    resource.prlimit(s.app.pid, resource.RLIMIT_FSIZE, (0, hard))


def recording_not_saved(s):
    meter_ready(s)
    with s.step("record and stop, not saved automatically"):
        s.toolbar_button("Run").click()
        s.wait_sim_log(r"recording \d+ started by the host")
        s.wait_until("10 samples on the meter page", lambda: samples_shown(s) >= 10)
        s.toolbar_button("Stop").click()
        s.wait_sim_log(r"recording stopped after (\d+) samples")
        run = s.toolbar_button("Run")
        s.wait_until("Run to be enabled again", lambda: run.enabled)


@case(sim_args=SIM_ARGS, settings=NO_AUTOSAVE)
def save_as_on_a_full_disk_is_told(s):
    recording_not_saved(s)
    fill_disk(s)
    target = os.path.join(s.work, "copy.csv")
    with s.step("File > Save As onto the full disk"):
        s.menu("File", "Save As")
        dlg = s.dialog("Save As")
        s.find("text", re.compile("File name.*"), dlg).type_text(target)
        s.key("Return")
    with s.step("a box names the file and the reason"):
        box = s.window("alert", "Not saved")
        s.find("label", re.compile(".*" + re.escape(target) + r"\s+File too large.*", re.S), box)
        s.screenshot("save-as-full-disk", box)
        s.find("push button", "OK", box).click()
        s.wait_until("the box to close", lambda: s.no_window("alert", "Not saved"))
    if os.path.exists(target):
        raise StepFailed("a file was left at %s" % target)


@case(sim_args=SIM_ARGS, settings=NO_AUTOSAVE)
def exit_on_a_full_disk_asks(s):
    recording_not_saved(s)
    fill_disk(s)
    with s.step("File > Exit asks what to do with the recording"):
        s.menu("File", "Exit")
        s.find("push button", "OK", s.dialog("Prompt")).click()
        ask = s.window("alert", "Recordings not saved")
        s.find("label", re.compile(".*File too large.*", re.S), ask)
        s.screenshot("exit-full-disk", ask)
    with s.step("Try again on the full disk asks again"):
        s.find("push button", "Try again", ask).click()
        ask = s.window("alert", "Recordings not saved")
    with s.step("Leave without them ends the program"):
        s.find("push button", "Leave without them", ask).click()
        code = s.wait_until("the program to end",
                            lambda: s.app.poll() is not None and ("ended", s.app.returncode),
                            check_app=False)[1]
        if code != 0:
            raise StepFailed("the program ended with code %s" % code)
    if s.files():
        raise StepFailed("files were left: %s" % s.files())
