"""The setup dialog as a person uses it, in English and in Chinese: Meter > Setup, a look at
every page, a new organisation name written to the meter (and nothing else, all else being as the
meter holds it), and the meter's tab caption that follows it once the meter has acknowledged the
write; a write the meter refuses part way, of which the dialog says which settings the meter took
and which were not sent."""

import re

from registry import case
from cases_main_window import METER_TAB

TEXTS = {
    "en": {"Meter": "Meter", "Setup": "Setup", "title": "ZOR-8 Setup", "General": "General",
           "name": "Organization Name", "Enter": "Enter", "Exit": "Exit", "Run": "Run",
           "tabs": ["General", "Sensor Template", "Channel", "Display", "Recording", "Trigger"]},
    "zh": {"Meter": "仪表", "Setup": "设置", "title": "ZOR-8 设置", "General": "常规",
           "name": "机构名称", "Enter": "确定", "Exit": "退出", "Run": "运行",
           "tabs": ["常规", "传感器模板", "通道", "显示", "记录", "触发"]},
}


def open_setup(s, t):
    """Meter > Setup once the meter is ready; the dialog."""
    with s.step("the meter is ready"):
        s.find("page tab", METER_TAB, s.main_window())
        run = s.toolbar_button(t["Run"])
        s.wait_until("Run to be enabled", lambda: run.enabled)
    with s.step("open Meter > Setup"):
        s.menu(t["Meter"], t["Setup"])
        return s.dialog(t["title"])


def close_setup(s, t, box):
    with s.step("close the dialog"):
        s.find("push button", t["Exit"], box).click()
        s.wait_until("the dialog to close", lambda: s.no_window("dialog", t["title"]))
        s.wait_sim_log("host state 0")


def rename_the_meter(s, lang, new_name):
    t = TEXTS[lang]
    box = open_setup(s, t)
    with s.step("every page of the dialog shows"):
        for i, name in enumerate(t["tabs"]):
            s.find("page tab", name, box).click()
            # A tab list is named after the tab in front.
            s.find("page tab list", name, box)
            s.screenshot("setup-%s-%d" % (lang, i), box)
    with s.step("write a new organisation name"):
        s.find("page tab", t["General"], box).click()
        s.find("text", t["name"], box).type_text(new_name)
        s.find("push button", t["Enter"], box).click()
        # The name alone goes: every other setting is as the meter holds it.
        s.wait_sim_log(r"rx write .*\(0x4B\)")
        s.wait_until("Enter to take a write again", lambda: s.find("push button", t["Enter"], box).enabled)
        assert not re.search(r"rx write .*\(0x(2D|A7|A6|4E)\)", s.sim_log()), s.sim_log()
    close_setup(s, t, box)
    with s.step("the meter's tab caption follows"):
        s.find("page tab", re.compile(r".*\(" + re.escape(new_name) + r"\)"), s.main_window())


@case(sim_args=["--rate", "20", "--org", "GUI-SIM"], settings="[System]\nLanguageID=2\n")
def setup_dialog_renames_the_meter(s):
    rename_the_meter(s, "en", "GUI-RENAMED")


@case(sim_args=["--rate", "20", "--org", "GUI-SIM"], settings="[System]\nLanguageID=1\n")
def setup_dialog_renames_the_meter_in_chinese(s):
    rename_the_meter(s, "zh", "GUI-ZH")


@case(sim_args=["--rate", "20", "--org", "GUI-SIM", "--set-fault", "refuse@3"],
      settings="[System]\nLanguageID=2\n")
def setup_dialog_tells_what_a_refused_write_left(s):
    t = TEXTS["en"]
    box = open_setup(s, t)
    with s.step("a new name, interval and alarm limit, which the meter refuses at the channels"):
        s.find("page tab", "Channel", box).click()
        s.find("text", "Alarm Upper Limit", box).type_text("12.5")
        s.find("page tab", t["General"], box).click()
        s.find("radio button", "10s", box).click()
        s.find("text", t["name"], box).type_text("GUI-CUT")
        s.find("push button", t["Enter"], box).click()
        refused = re.compile(r"The meter refused the channel configuration \(0xA6\)\..*")
        status = s.find("label", refused, box)
        s.screenshot("setup-en-refused", box)
        assert ("Written: the organisation name (0x4B), the sampling interval (0x2D). Not sent: "
                "the parameter initialisation (0x4E).") in status.name, status.name
        s.wait_until("Enter to take a write again",
                     lambda: s.find("push button", t["Enter"], box).enabled)
    with s.step("every page still shows whole, the templet page with what the meter took"):
        for i, name in enumerate(t["tabs"]):
            s.find("page tab", name, box).click()
            s.find("page tab list", name, box)
            s.screenshot("setup-en-refused-%d" % i, box)
        s.find("page tab", "Sensor Template", box).click()
        # The dialog's status and the templet page's own say the same.
        s.wait_until("the templet page to say it too",
                     lambda: len(s.find_all("label", refused, box)) == 2)
    close_setup(s, t, box)
    with s.step("the meter's tab caption follows the name the meter took"):
        s.find("page tab", re.compile(r".*\(GUI-CUT\)"), s.main_window())


def type_limit(s, box, text):
    """The upper alarm limit of the channel page in front, typed over."""
    limit = s.find("text", "Alarm Upper Limit", box)
    limit.type_text(text)
    s.wait_until("the limit to be typed", lambda: limit.text == text)


@case(sim_args=["--rate", "20", "--org", "GUI-SIM"], settings="[System]\nLanguageID=2\n")
def setup_dialog_names_what_the_meter_changed_too(s):
    t = TEXTS["en"]
    box = open_setup(s, t)
    with s.step("type channel 1's limit while the meter's keys set it to 50"):
        s.find("page tab", "Channel", box).click()
        type_limit(s, box, "12.5")
        s.sim_control("keypad A6@4 00 00 48 42")
        s.find("label", re.compile(r"The meter changed settings you changed too: Channel 1 - "
                                   r"Alarm Upper Limit\..*"), box)
        s.screenshot("setup-en-meter-changed-too", box)
    with s.step("Enter asks which goes, and the user's limit is written"):
        s.find("push button", t["Enter"], box).click()
        s.find("push button", "Yes").click()
        s.wait_sim_log(r"rx write .*\(0xA6\)")
        s.find("label", re.compile(r"The meter took every setting of this write: the channel "
                                   r"configuration \(0xA6\).*"), box)
        s.screenshot("setup-en-mine-written", box)
    close_setup(s, t, box)


@case(sim_args=["--rate", "20", "--org", "GUI-SIM"], settings="[System]\nLanguageID=2\n")
def setup_dialog_keeps_a_typed_limit_through_a_templet_edit(s):
    t = TEXTS["en"]
    box = open_setup(s, t)
    with s.step("type channel 5's upper alarm limit"):
        s.find("page tab", "Channel", box).click()
        s.find("page tab", "Channel 5", box).click()
        type_limit(s, box, "12.5")
    with s.step("give channel 5's templet another model on the templet page"):
        s.find("page tab", "Sensor Template", box).click()
        s.find("list item", "TC-K", box).click()
        s.find("combo box", "TC-K", box).click()
        s.find("list item", "TC-T").click()
        s.find("push button", "Save", box).click()
        s.find("push button", "OK").click()
    with s.step("the typed limit stays, and the page says what its rules would make of it"):
        s.find("page tab", "Channel", box).click()
        s.find("page tab", "Channel 5", box).click()
        s.wait_until("the limit to stay", lambda: s.find("text", "Alarm Upper Limit", box).text
                     == "12.5")
        s.find("label", re.compile(r"This channel is written as the page shows it\. .*the Alarm "
                                   r"Upper Limit you typed \(12\.5\) stays.*"), box)
        s.find("label", "Written as the pages show them, though the page's rules would change "
               "them: Channel 5 (each channel's page says why).", box)
        s.screenshot("setup-en-typed-limit-kept", box)
    close_setup(s, t, box)
