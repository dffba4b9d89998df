"""A recording the program could not finish: killed while it records, the program started again
offers it back in a box, opens it on the CSV file page, and Save writes it beside the meter's
files as <name>_recovered.csv with every sample it had shown."""

import os
import re
import signal

from zor8gui import StepFailed
from registry import case
from cases_main_window import ORG, SIM_ARGS, check_formula_values, meter_ready, read_rows
from cases_main_window import samples_shown
from cases_maintenance import top


@case(sim_args=SIM_ARGS)
def recording_killed_comes_back_at_the_next_start(s):
    meter_ready(s)
    with s.step("record until 40 samples show"):
        s.toolbar_button("Run").click()
        s.wait_sim_log(r"recording \d+ started by the host")
        s.wait_until("40 samples on the meter page", lambda: samples_shown(s) >= 40)
        # The journal appends what it gathered at most a quarter of a second later: the next
        # append holds every sample shown by now.
        def journal_bytes():
            return sum(os.path.getsize(f) for f in s.files("Data/.journal/*.zj"))
        shown = journal_bytes()
        s.wait_until("the journal's next append", lambda: journal_bytes() > shown)
    with s.step("the program is killed; the meter stops its recording and goes"):
        os.kill(s.app.pid, signal.SIGKILL)
        s.app.wait()
        s.sim_control("stop")
        s.sim_control("quit")
        s.sim.wait()
    with s.step("started again, the program offers the recording back"):
        s.start_app()
        box = top(s, "Recovered recordings")
        s.find("label", re.compile(r"(?s).*its journal kept them.*"), box)
        s.screenshot("recovered-recordings-box", box)
        s.find("push button", "Open", box).click()
        s.wait_until("the box to close", lambda: not any(
            w.name.strip() == "Recovered recordings" and w.showing for w in s.windows()))
    with s.step("the CSV file page lists it, not saved"):
        tree = s.find("tree", "Data File", s.main_window())
        entry = s.find("table cell", re.compile(r"\d+"), tree)
        name = entry.name
        entry.click()
        s.wait_until("the recovered file to be the data source",
                     lambda: s.value_of("Data Source", s.main_window()) == name)
        s.screenshot("recovered-on-the-csv-page")
    with s.step("Save writes it as <name>_recovered.csv"):
        save = s.toolbar_button("Save")
        s.wait_until("Save to be enabled", lambda: save.enabled)
        save.click()
        s.find("push button", "OK", top(s, "Prompt")).click()
        files = s.wait_until("the recovered file", lambda: s.files("**/*_recovered.csv"))
        if len(files) != 1 or os.path.basename(os.path.dirname(files[0])) != ORG:
            raise StepFailed("the recovered files are %s" % files)
        rows = read_rows(files[0])
        if len(rows) < 40:
            raise StepFailed("only %d samples came back of the 40 shown" % len(rows))
        check_formula_values(rows, len(rows))
        if int(rows[0][0]) != 1:
            raise StepFailed("the recovered file starts at sample %s" % rows[0][0])
