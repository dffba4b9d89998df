// Main window: start-up state by debug level, the debug pane (batches, line limit, error log),
// the USB hand-over lines, the close sequence and the settings written at close.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTextBlock>
#include <QToolButton>

#include "shell_testutil.h"
#include "uAppDataDef.h"
#include "uApplication.h"
#include "uDebugPane.h"
#include "uFormCloseQuery.h"
#include "uFormMain.h"
#include "uIniFile.h"
#include "uPageControl.h"
#include "uUSBDef.h"

using namespace shelltest;

namespace {
// Files below ARoot (recursively).
QStringList FilesBelow(const QString& ARoot) {
    QStringList out;
    QDirIterator it(ARoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

QString ReadAll(const QString& AFile) {
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Closes the window at the end of a test without a question.
struct TFormScope {
    TFakePrompter prompter;
    TPrompterScope scope{&prompter};
    std::unique_ptr<TFormMain> form;
    explicit TFormScope(int ADebugLevel = 0) {
        gIniDef.DebugLevel = ADebugLevel;
        form = std::make_unique<TFormMain>();
        form->FStartRunOnShow = false;
    }
    ~TFormScope() {
        prompter.DialogResult = 1;
        form.reset();
    }
};
}  // namespace

TEST(MainWindow, DebugLevelDecidesWhichTabsShow) {
    for (int level : {0, 1, 2, 3}) {
        TWorkDirScope dir;
        TFormScope f(level);
        TFormMain& w = *f.form;
        EXPECT_EQ(w.pcMain->ActivePage(), w.tsNoMeter) << level;
        EXPECT_EQ(w.tsNoMeter->TabVisible(), level == 3) << level;
        EXPECT_EQ(w.tsDebug->TabVisible(), level == 3) << level;
        for (TTabSheet* s : w.TabSheetMeter) EXPECT_FALSE(s->TabVisible());
        EXPECT_EQ(gSystemRunData.DebugLevel, level);
        EXPECT_TRUE(w.FAutoSaveToFileFlag);
    }
}

TEST(MainWindow, ComponentsCarryTheirNames) {
    TWorkDirScope dir;
    TFormScope f;
    TFormMain& w = *f.form;
    for (const char* name : {"ActionRun", "ActionStopAll", "ActionUpdate", "ActionSetChColor",
                             "ActionAutoSave", "ActionEnglish"})
        EXPECT_NE(w.findChild<QAction*>(name), nullptr) << name;
    for (const char* name : {"sbExit", "sbRun", "sbCloseCsvFile", "sbRunDataGrid"})
        EXPECT_NE(w.findChild<QToolButton*>(name), nullptr) << name;
    for (const char* name : {"PanelStatus", "PanelPrompt", "PanelNoMeter"})
        EXPECT_NE(w.findChild<QLabel*>(name), nullptr) << name;
    EXPECT_NE(w.findChild<TPageControl*>("pcMain"), nullptr);
    EXPECT_NE(w.findChild<TTabSheet*>("TabSheetMeter6"), nullptr);
    // Enabled at design time: exit, auto-save, languages, calibration, delete, factory setting.
    EXPECT_TRUE(w.ActionExit->isEnabled());
    EXPECT_TRUE(w.sbExit->isEnabled());
    EXPECT_FALSE(w.sbRun->isEnabled());
    EXPECT_FALSE(w.ActionRun->isEnabled());
    EXPECT_TRUE(w.ActionAutoScroll->isChecked());
    EXPECT_FALSE(w.ActionAutoScroll->isEnabled());
}

TEST(MainWindow, ClientModeHidesThreeStatusPanels) {
    for (bool client : {true, false}) {
        TWorkDirScope dir;
        gIniDef.IsClient = client;
        TFormScope f;
        EXPECT_EQ(f.form->PanelStatusTitle->isHidden(), client);
        EXPECT_EQ(f.form->PanelStatus->isHidden(), client);
        EXPECT_EQ(f.form->PanelPromptTitle->isHidden(), client);
        EXPECT_FALSE(f.form->PanelPrompt->isHidden());
    }
}

TEST(DebugPane, LinesArriveInOneBatch) {
    TDebugPane pane;
    std::vector<int> flushed;
    QObject::connect(&pane, &TDebugPane::Flushed, [&](int n) { flushed.push_back(n); });
    for (int i = 0; i < 500; ++i) pane.AppendLine(i % 2 ? 0xFF0000 : 0x0000FF, QString::number(i));
    EXPECT_EQ(pane.document()->blockCount(), 1);  // nothing drawn yet
    EXPECT_EQ(pane.PendingCount(), 500);
    ASSERT_TRUE(WaitFor([&] { return !flushed.empty(); }));
    EXPECT_EQ(flushed, std::vector<int>{500});
    EXPECT_EQ(pane.FlushCount(), 1);
    EXPECT_EQ(pane.document()->blockCount(), 500);
    EXPECT_EQ(pane.document()->findBlockByNumber(499).text(), "499");
    // Colours are kept per line.
    QTextBlock b = pane.document()->findBlockByNumber(1);
    EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    b = pane.document()->findBlockByNumber(2);
    EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
}

TEST(DebugPane, RtfKeepsColoursAndEscapesText) {
    TDebugPane pane;
    pane.AppendLine(0xFF0000, "a{b}\\c");
    pane.AppendLine(0x008000, "中");
    pane.AppendLine(0xFF0000, "x");
    const QByteArray rtf = pane.ToRtf();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"));
    EXPECT_TRUE(rtf.contains("\\cf1 a\\{b\\}\\\\c\\par"));
    EXPECT_TRUE(rtf.contains("\\cf2 \\u20013?\\par"));
    EXPECT_TRUE(rtf.contains("\\cf1 x\\par"));
}

TEST(MainWindow, LineFormat) {
    TWorkDirScope dir;
    TFormScope f;
    f.form->RichEditDebug->Clear();
    f.form->pShowDebugMsg(0x0000FF, "Tag.Place", "some text");
    ASSERT_EQ(f.form->RichEditDebug->LineCount(), 1);
    const QString line = f.form->RichEditDebug->Lines()[0].Text;
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: \\[Tag\\.Place\\] "
                                   "some text$")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

TEST(MainWindow, PaneLimitSavesAtLevelsTwoAndThreeThenClears) {
    for (int level : {0, 1, 2, 3}) {
        TWorkDirScope dir;
        TFormScope f(level);
        TFormMain& w = *f.form;
        w.RichEditDebug->Clear();
        for (int i = 0; i < TFormMain::MaxDebugLines; ++i)
            w.pShowDebugMsg(0, "T", QString::number(i));
        EXPECT_EQ(w.RichEditDebug->LineCount(), TFormMain::MaxDebugLines);
        EXPECT_TRUE(FilesBelow(dir.Path("debug")).isEmpty());
        w.pShowDebugMsg(0x0000FF, "T", "the new line");
        ASSERT_EQ(w.RichEditDebug->LineCount(), 1) << level;
        EXPECT_TRUE(w.RichEditDebug->Lines()[0].Text.endsWith("[T] the new line"));
        const QStringList saved = FilesBelow(dir.Path("debug"));
        if (level >= 2) {
            ASSERT_EQ(saved.size(), 1) << level;
            const QString rtf = ReadAll(saved[0]);
            EXPECT_TRUE(rtf.contains("[T] 2999\\par")) << level;
            EXPECT_FALSE(rtf.contains("the new line"));
        } else {
            EXPECT_TRUE(saved.isEmpty()) << level;
        }
    }
}

TEST(MainWindow, RedLinesGoToTheErrorLogAtLevelsOneToThree) {
    for (int level : {0, 1, 3}) {
        TWorkDirScope dir;
        TFormScope f(level);
        f.form->pShowDebugMsg(0xFF0000, "X.Y", "red one");
        f.form->pShowDebugMsg(0x800000, "X.Y", "maroon one");
        const QString log = ReadAll(dir.Path("ZOR8-Lab.Log"));
        EXPECT_EQ(log.contains("[X.Y] red one"), level >= 1) << level;
        EXPECT_TRUE(log.isEmpty() || log.contains(",Debug,"));
        EXPECT_FALSE(log.contains("maroon one"));
    }
}

TEST(MainWindow, USBErrorMessagesBecomeLines) {
    struct TCase {
        int wparam, lparam;
        const char* text;  // nullptr: no line
        TColor color;
    };
    const TCase cases[] = {
        {HID_SHOW_ERROR, ERR_HID_UNKONWN, "[HID_SHOW_ERROR][ERR_HID_UNKONWN].", 0xFF00FF},
        {HID_SHOW_ERROR, ERR_HID_OVERLAPPED_IN_READ,
         "[HID_SHOW_ERROR][ERR_HID_OVERLAPPED_IN_READ].", 0xFF00FF},
        {HID_SHOW_ERROR, ERR_HID_NO_LINKED_DEVICE, "[HID_SHOW_ERROR][ERR_HID_NO_LINKED_DEVICE].",
         0x800000},
        {HID_SHOW_ERROR, 99, nullptr, 0},
        {HID_SEND_ERROR, ERR_HID_UNKONWN, nullptr, 0},
    };
    TWorkDirScope dir;
    TFormScope f;
    for (const TCase& tc : cases) {
        f.form->RichEditDebug->Clear();
        // Posted the way the USB layer hands it over.
        QCoreApplication::postEvent(f.form.get(), new THidMessageEvent(tc.wparam, tc.lparam));
        QCoreApplication::sendPostedEvents(f.form.get(), HIDMessageEventType);
        if (!tc.text) {
            EXPECT_EQ(f.form->RichEditDebug->LineCount(), 0) << tc.lparam;
            continue;
        }
        ASSERT_EQ(f.form->RichEditDebug->LineCount(), 1) << tc.text;
        EXPECT_TRUE(f.form->RichEditDebug->Lines()[0].Text.endsWith(
            QString("[Main.USBGetMessage] ") + tc.text));
        EXPECT_EQ(f.form->RichEditDebug->Lines()[0].Color, tc.color);
    }
}

TEST(MainWindow, StrayExceptionBecomesARedLine) {
    QString got;
    const bool ok = TApplication::fRunGuarded([]() -> bool { throw std::runtime_error("boom"); },
                                              [&](const QString& AMessage) { got = AMessage; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(got, "boom");
    EXPECT_TRUE(TApplication::fRunGuarded([] { return true; }, nullptr));

    TWorkDirScope dir;
    TFormScope f;
    f.form->RichEditDebug->Clear();
    f.form->AppException("bad cast");
    ASSERT_EQ(f.form->RichEditDebug->LineCount(), 1);
    EXPECT_TRUE(
        f.form->RichEditDebug->Lines()[0].Text.endsWith("[FormMain.AppException] bad cast"));
    EXPECT_EQ(f.form->RichEditDebug->Lines()[0].Color, 0xFF0000u);
}

TEST(MainWindow, CloseRejectedKeepsWindowAndWritesNothing) {
    TWorkDirScope dir;
    TFormScope f;
    TFormMain& w = *f.form;
    w.show();
    f.prompter.DialogResult = 2;
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(QFile::exists(dir.Path("ZOR8-Lab.ini")));
    ASSERT_EQ(f.prompter.DialogTitles.size(), 1);
    EXPECT_EQ(f.prompter.DialogTitles[0], gComponentTitleName.CloseQueryPrompt);
    // The dialog's own answer decides: a result other than 1 keeps the window.
    f.prompter.FOnDialog = [](QDialog* d) {
        auto* q = qobject_cast<TFormCloseQuery*>(d);
        return q ? q->FModalResult : -1;  // never pressed: the default answer 2
    };
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
}

TEST(MainWindow, CloseAcceptedWritesLanguageAndAutoSave) {
    struct TCase {
        int language;  // current language at close
        bool autoSave;
        QString comPort;  // current serial port
        const char* expectLanguage;
        const char* expectComPort;  // nullptr: key not written
    };
    const TCase cases[] = {
        {2, true, "", "2", nullptr},
        {1, false, "/dev/ttyUSB3", "1", "/dev/ttyUSB3"},
        {3, false, "Com1", "3", nullptr},  // same as the default port: not written
    };
    for (const TCase& tc : cases) {
        TWorkDirScope dir;
        TFormScope f;
        TFormMain& w = *f.form;
        w.show();
        gSystemRunData.LanguageID = tc.language;
        gSystemRunData.IsAutoSave = tc.autoSave;
        gSystemRunData.CurrComPort = tc.comPort;
        f.prompter.FOnDialog = [](QDialog* d) {
            auto* q = qobject_cast<TFormCloseQuery*>(d);
            if (q) q->BtnOK->click();
            return q ? q->FModalResult : -1;
        };
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.isVisible());
        const TIniFile ini(dir.Path("ZOR8-Lab.ini"));
        EXPECT_EQ(ini.ReadString("System", "LanguageID", "-"), tc.expectLanguage);
        EXPECT_EQ(ini.ReadString("System", "IsAutoSave", "-"), tc.autoSave ? "1" : "0");
        EXPECT_EQ(ini.ReadString("System", "DefaultComPort", "-"),
                  tc.expectComPort ? tc.expectComPort : "-");
        // After the close the lists and layers are gone and the pane takes no more lines.
        EXPECT_EQ(gMeterControlList, nullptr);
        EXPECT_EQ(gUSBDeviceList, nullptr);
        EXPECT_EQ(gReceDataQueue, nullptr);
        EXPECT_TRUE(w.FExitTag);
        const int lines = w.RichEditDebug->LineCount();
        EXPECT_TRUE(w.RichEditDebug->Lines().back().Text.endsWith("程序退出运行!"));
        w.pShowDebugMsg(0, "T", "after exit");
        EXPECT_EQ(w.RichEditDebug->LineCount(), lines);
    }
}

TEST(MainWindow, FirstShowPicksTheLanguageAndSwitchesLater) {
    struct TCase {
        int configured;
        int started;
    };
    // French is not enabled and 7 is no language: both start in English.
    const TCase cases[] = {{1, alChinese}, {2, alEnglish}, {3, alEnglish}, {7, alEnglish}};
    for (const TCase& tc : cases) {
        TWorkDirScope dir;
        gIniDef.LanguageID = tc.configured;
        gIniDef.IsAutoSave = true;
        TFormScope f(3);
        TFormMain& w = *f.form;
        EXPECT_EQ(gSystemRunData.LanguageID, 0);  // nothing switched before the first show
        w.show();
        ASSERT_TRUE(w.FStartTag);
        EXPECT_EQ(gSystemRunData.LanguageID, tc.started) << tc.configured;
        const TAppMenuName& m = fGetAppMenuName(tc.started);
        EXPECT_EQ(w.miFile->title(), m.mFile) << tc.configured;
        EXPECT_EQ(w.ActionRun->text(), m.mRun) << tc.configured;
        EXPECT_EQ(gComponentTitleName.CloseQueryContent,
                  fGetComponentTitleName(tc.started).CloseQueryContent);
        EXPECT_TRUE(w.ActionEnglish->isVisible());
        EXPECT_TRUE(w.ActionChinese->isVisible());
        EXPECT_FALSE(w.ActionFrench->isVisible());
        EXPECT_EQ(w.tsDebug->Caption(), tc.started == alChinese ? "调试" : "Debug");
        EXPECT_TRUE(gSystemRunData.IsAutoSave);
        EXPECT_TRUE(w.ActionAutoSave->isChecked());

        // The user's switch re-captions the window, the tabs included, and is kept at close.
        const int other = tc.started == alChinese ? alEnglish : alChinese;
        (other == alChinese ? w.ActionChinese : w.ActionEnglish)->trigger();
        EXPECT_EQ(gSystemRunData.LanguageID, other);
        EXPECT_EQ(w.miFile->title(), fGetAppMenuName(other).mFile);
        EXPECT_EQ(w.tsNoMeter->Caption(), other == alChinese ? "无仪表" : "No Meter");
        f.prompter.DialogResult = 1;
        EXPECT_TRUE(w.close());
        const TIniFile ini(dir.Path("ZOR8-Lab.ini"));
        EXPECT_EQ(ini.ReadInteger("System", "LanguageID", -1), other);
    }
}

TEST(MainWindow, CloseSavesThePaneAtLevelsTwoAndThree) {
    for (int level : {1, 2}) {
        TWorkDirScope dir;
        TFormScope f(level);
        f.prompter.DialogResult = 1;
        f.form->show();
        ASSERT_TRUE(f.form->close());
        const QStringList saved = FilesBelow(dir.Path("debug"));
        ASSERT_EQ(saved.size(), level >= 2 ? 1 : 0) << level;
        if (level >= 2) {
            EXPECT_TRUE(saved[0].endsWith(".txt"));
            // The closing line is the last one saved ("程序退", code points above 0x7FFF are
            // written as negative numbers in RTF).
            EXPECT_TRUE(ReadAll(saved[0]).contains("---> \\u31243?\\u24207?\\u-28672?\\u20986?"))
                << ReadAll(saved[0]).right(300).toStdString();
        }
    }
}

TEST(MainWindow, HintsShowInThePromptPanel) {
    TWorkDirScope dir;
    TFormScope f;
    TFormMain& w = *f.form;
    gSystemRunData.PromptInfo = "last prompt";
    QStatusTipEvent tip("Exit System");
    QCoreApplication::sendEvent(&w, &tip);
    EXPECT_EQ(w.PanelPrompt->text(), "Exit System");
    EXPECT_TRUE(w.PanelPrompt->styleSheet().contains("#0000ff"));
    QStatusTipEvent none{QString()};
    QCoreApplication::sendEvent(&w, &none);
    EXPECT_EQ(w.PanelPrompt->text(), "last prompt");
    EXPECT_TRUE(w.PanelPrompt->styleSheet().contains("#000000"));
    // A tool button's hint (its tool tip) becomes its status tip.
    w.sbRun->setToolTip("Start");
    EXPECT_EQ(w.sbRun->statusTip(), "Start");
}
