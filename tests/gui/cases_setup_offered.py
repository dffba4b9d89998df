"""The setup dialog offers what it read from the meter and writes only bytes the meter sent: on a
meter without the extended functions there is no recording or trigger page; a display block the
meter answers with 60 of its 72 bytes is named in the dialog's status as it opens, and a back
light changed on it is not written, with the reason shown in full."""

import os
import re

from registry import case
from cases_main_window import METER_TAB

STATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sim",
                     "display-answered-short.state")


@case(sim_args=["--rate", "20", "--org", "GUI-SIM", "--ext", "0", "--state", STATE],
      settings="[System]\nLanguageID=2\n")
def setup_dialog_offers_only_what_it_read(s):
    with s.step("the meter is ready"):
        s.find("page tab", METER_TAB, s.main_window())
        run = s.toolbar_button("Run")
        s.wait_until("Run to be enabled", lambda: run.enabled)
    with s.step("open Meter > Setup: no recording or trigger page, the short block named"):
        s.menu("Meter", "Setup")
        box = s.dialog("ZOR-8 Setup")
        for name in ["General", "Sensor Template", "Channel", "Display"]:
            s.find("page tab", name, box)
        assert not s.find_all("page tab", "Recording", box)
        assert not s.find_all("page tab", "Trigger", box)
        s.find("label", re.compile(r"When it was read, the meter sent only 60 bytes of the display "
                                   r"settings \(0xA5\).*"), box)
        s.screenshot("setup-opened-short", box)
    with s.step("a back light changed is not written, and the status says why"):
        s.find("page tab", "Display", box).click()
        s.find("slider", "Black light", box).click()
        s.key("Right")
        s.find("push button", "Enter", box).click()
        s.find("label", re.compile(r"Nothing was written: when it was read, the meter sent only "
                                   r"60 bytes of the display settings \(0xA5\).*"), box)
        s.screenshot("setup-display-not-written", box)
        assert not re.search(r"rx write .*\(0xA5\)", s.sim_log()), s.sim_log()
    with s.step("close the dialog"):
        s.find("push button", "Exit", box).click()
        s.wait_until("the dialog to close", lambda: s.no_window("dialog", "ZOR-8 Setup"))
        s.wait_sim_log("host state 0")
