"""The meter's maintenance as a person does it: calibration behind the access password, the
calibration block stored to a file, and a firmware update from a TI-TXT file chosen in the file
dialog, all from the Meter menu; and an update the meter refuses part-way, or whose answer comes
too late, which says where it stopped and why, asks before leaving a meter without a program, and
is done again with AUTO."""

import os
import re

from zor8gui import StepFailed
from registry import case
from cases_main_window import meter_ready

SIM_ARGS = ["--rate", "20", "--org", "GUI-SIM", "--sn", "GUI0000001"]
PASSWORD = "807162"  # the simulated meter's access password


def top(s, title):
    """A top-level window of that title, whatever its role (message boxes are alerts)."""
    return s.wait_until("a window %r" % title, lambda: next(
        (w for w in s.windows() if w.name.strip() == title and w.showing), None))


def open_calibration(s, password):
    """Meter > Calibration > Calibration Meter, the password typed and OK."""
    s.menu("Meter", "Calibration", "Calibration Meter")
    box = s.dialog("Password Validate")
    s.find("password text", "Enter The License Key", box).type_text(password)
    s.find("push button", "OK", box).click()
    s.wait_until("the password box to close", lambda: s.no_window("dialog", "Password Validate"))


@case(sim_args=SIM_ARGS)
def calibration_opens_behind_the_password(s):
    meter_ready(s)
    with s.step("a wrong password opens nothing"):
        open_calibration(s, PASSWORD + "9")
        if not s.no_window("dialog", "Calibration Data"):
            raise StepFailed("calibration opened with a wrong password")
    with s.step("the password box as it shows"):
        s.menu("Meter", "Calibration", "Calibration Meter")
        box = s.dialog("Password Validate")
        s.screenshot("password", box)
        s.find("push button", "Cancel", box).click()
        s.wait_until("the box to close", lambda: s.no_window("dialog", "Password Validate"))
    with s.step("the right password opens calibration"):
        open_calibration(s, PASSWORD)
        box = s.dialog("Calibration Data")
        s.find("combo box", "Channel 1", box)
        s.screenshot("calibration", box)
    with s.step("a zero calibration of channel 1 in the first range"):
        s.find("push button", "Zero Calibration", box).click()
        s.wait_sim_log(r"calibration step range 1 channel 1 kind 2")
    with s.step("the calibration block is stored in its file"):
        s.find("push button", "StoreCal", box).click()
        s.wait_until("the file", lambda: s.files("CalibrationData/GUI0000001_*.cld"))
        note = top(s, "StoreCal")  # the box that says where the file went
        s.find("push button", "OK", note).click()
        s.wait_until("the note to close", lambda: not any(
            w.name.strip() == "StoreCal" and w.showing for w in s.windows()))
        path = s.files("CalibrationData/GUI0000001_*.cld")[0]
        with open(path, "rb") as f:
            data = f.read()
        if data != bytes((7 * k + 3) & 0xFF for k in range(372)):
            raise StepFailed("the file holds %d bytes, not the meter's block" % len(data))
    with s.step("the password change opens over it and Cancel leaves it"):
        s.find("push button", "NewPassword", box).click()
        change = s.dialog("Modify Key")
        s.find("password text", "Enter old key", change)
        s.screenshot("modify-key", change)
        s.find("push button", "Cancel", change).click()
        s.wait_until("the change to close", lambda: s.no_window("dialog", "Modify Key"))
    with s.step("Exit closes it and the meter takes over its parameters"):
        s.find("push button", "Exit", box).click()
        s.wait_until("the dialog to close", lambda: s.no_window("dialog", "Calibration Data"))
        s.wait_sim_log(r"parameter init")


def ti_txt(image, address=0x8000):
    lines = ["@%04X" % address]
    lines += [" ".join("%02X" % b for b in image[i:i + 16]) for i in range(0, len(image), 16)]
    return "\n".join(lines + ["q"]) + "\n"


@case(sim_args=SIM_ARGS)
def firmware_update_from_a_ti_txt_file(s):
    meter_ready(s)
    image = bytes(1 + (k * 37) % 255 for k in range(640))
    fw = os.path.join(s.work, "firmware.txt")
    with open(fw, "w") as f:
        f.write(ti_txt(image))
    with s.step("Meter > Online Update asks first"):
        s.menu("Meter", "Online Update")
        ask = top(s, "Information")
        s.find("push button", "Yes", ask).click()
        box = s.dialog("Online update")
        s.wait_sim_log(r"update: in update mode")
    with s.step("choose the firmware file"):
        s.find("push button", "Select update file", box).click()
        chooser = s.dialog("Select update file")
        s.find("text", re.compile(r"File name.*"), chooser).type_text(fw)
        s.key("Return")
        s.wait_until("the chooser to close", lambda: s.no_window("dialog", "Select update file"))
        detail = s.find("text", "Update operation", box)
        s.wait_until("the file to be loaded", lambda: "Load 42 lines." in detail.text)
    with s.step("AUTO erases and programs the meter"):
        s.find("push button", "AUTO", box).click()
        s.wait_until("the programming to end", lambda: "Write flash data...OK" in detail.text)
        s.find("progress bar", "Update operation", box)
        s.screenshot("online-update", box)
    with s.step("Exit takes the meter out of update mode"):
        s.find("push button", "Exit", box).click()
        s.wait_until("the dialog to close", lambda: s.no_window("dialog", "Online update"))
        s.wait_sim_log(r"update: back in the application")
    with s.step("the meter holds the file's image"):
        dump = os.path.join(s.work, "image.bin")
        s.sim_control("dump-image " + dump)
        s.wait_sim_log(r"ok dump-image")
        with open(dump, "rb") as f:
            if f.read() != image:
                raise StepFailed("the meter's image differs from the file")


def open_update_with(s, fw, lines):
    """Meter > Online Update, Yes to the question, and the firmware file chosen; returns the
    window and its detail pane."""
    s.menu("Meter", "Online Update")
    ask = top(s, "Information")
    s.find("push button", "Yes", ask).click()
    box = s.dialog("Online update")
    s.wait_sim_log(r"update: in update mode")
    s.find("push button", "Select update file", box).click()
    chooser = s.dialog("Select update file")
    s.find("text", re.compile(r"File name.*"), chooser).type_text(fw)
    s.key("Return")
    s.wait_until("the chooser to close", lambda: s.no_window("dialog", "Select update file"))
    detail = s.find("text", "Update operation", box)
    s.wait_until("the file to be loaded", lambda: "Load %d lines." % lines in detail.text)
    return box, detail


@case(sim_args=SIM_ARGS + ["--update-fault", "refuse@12"])
def firmware_update_refused_part_way_says_where_it_stopped(s):
    meter_ready(s)
    image = bytes(1 + (k * 37) % 255 for k in range(640))
    fw = os.path.join(s.work, "firmware.txt")
    with open(fw, "w") as f:
        f.write(ti_txt(image))
    with s.step("open the update with the firmware file"):
        box, detail = open_update_with(s, fw, 42)
    with s.step("AUTO stops where the meter refused, and says so"):
        s.find("push button", "AUTO", box).click()
        s.find("label", re.compile(r"The programming stopped at 10 of 42: The meter refused "
                                   r"line 11 of 42\. The meter has no complete program.*"), box)
        if "Write flash data...OK" in detail.text:
            raise StepFailed("the window says OK over a refused line")
        s.screenshot("online-update-refused", box)
    with s.step("Exit asks first, and No keeps the window"):
        s.find("push button", "Exit", box).click()
        s.find("label", re.compile(r"The meter has no complete program: it was erased.*"))
        s.find("push button", "No").click()
        s.wait_until("the question to close", lambda: not s.find_all(
            "push button", "No"))
        if s.no_window("dialog", "Online update"):
            raise StepFailed("the window closed although No was chosen")
    with s.step("AUTO again writes the whole program"):
        s.find("push button", "AUTO", box).click()
        s.wait_until("the programming to end", lambda: "Write flash data...OK" in detail.text)
    with s.step("Exit leaves update mode without a question"):
        s.find("push button", "Exit", box).click()
        s.wait_until("the dialog to close", lambda: s.no_window("dialog", "Online update"))
        s.wait_sim_log(r"update: back in the application")
    with s.step("the meter holds the file's image"):
        dump = os.path.join(s.work, "image.bin")
        s.sim_control("dump-image " + dump)
        s.wait_sim_log(r"ok dump-image")
        with open(dump, "rb") as f:
            if f.read() != image:
                raise StepFailed("the meter's image differs from the file")


@case(sim_args=SIM_ARGS + ["--update-fault", "late@12", "--late-ms", "4000"])
def firmware_update_stops_at_a_late_answer_and_is_written_again(s):
    meter_ready(s)
    image = bytes(1 + (k * 37) % 255 for k in range(640))
    fw = os.path.join(s.work, "firmware.txt")
    with open(fw, "w") as f:
        f.write(ti_txt(image))
    with s.step("open the update with the firmware file"):
        box, detail = open_update_with(s, fw, 42)
    with s.step("AUTO stops where an answer did not come in time, and says why"):
        s.find("push button", "AUTO", box).click()
        s.find("label", re.compile(r"The programming stopped at 10 of 42: The meter did not "
                                   r"answer line 11 of 42 in time; an answer that came later "
                                   r"could not be told from the next one's, so nothing more is "
                                   r"sent\. The meter has no complete program.*AUTO.*"), box)
        s.screenshot("online-update-late", box)
    with s.step("the late answer comes, and AUTO again writes the whole program"):
        s.wait_sim_log(r"a late answer goes")
        s.find("push button", "AUTO", box).click()
        s.wait_until("the programming to end", lambda: "Write flash data...OK" in detail.text)
        s.find("push button", "Exit", box).click()
        s.wait_until("the dialog to close", lambda: s.no_window("dialog", "Online update"))
    with s.step("the meter holds the file's image"):
        dump = os.path.join(s.work, "image.bin")
        s.sim_control("dump-image " + dump)
        s.wait_sim_log(r"ok dump-image")
        with open(dump, "rb") as f:
            if f.read() != image:
                raise StepFailed("the meter's image differs from the file")
