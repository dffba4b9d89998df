// Every control a person can act on or read carries an accessible name in the current language:
// a walk over the real main window (a meter page and the CSV page open, every tab shown) and the
// small dialogs, in English and in Chinese. Screen readers read these names, and the GUI tests
// find the controls by them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <memory>

#include "meterrecord_testutil.h"
#include "shell_testutil.h"
#include "uAppDataDef.h"
#include "uFormAboutZOR8.h"
#include "uFormAboutZOR8Lab.h"
#include "uFormCloseQuery.h"
#include "uFormMain.h"
#include "uFormSetColor.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8ModifyPassword.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uFrameZOR8RunDataLine.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uProtocolDef.h"
#include "uRunDataViewKinds.h"
#include "uZOR8ControlUSL.h"

using namespace shelltest;

namespace {

QString AccessibleName(QObject* AObject) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(AObject);
    return i ? i->text(QAccessible::Name).trimmed() : QString();
}

// A person can reach the widget: it is not hidden, or it lies on a page of a stacked widget
// (a tab the person can bring to the front), and so is every widget above it.
bool Reachable(const QWidget* AWidget) {
    for (const QWidget* w = AWidget; w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->isHidden()) continue;
        if (!qobject_cast<const QStackedWidget*>(w->parentWidget())) return false;
    }
    return true;
}

// Controls a person acts on or reads, whose name cannot come from their own text when they
// have none: buttons, edits, lists, value controls. Labels are named by their text.
bool Actionable(const QWidget* W) {
    // Parts of the view they belong to, named by it.
    if (qobject_cast<const QScrollBar*>(W) || qobject_cast<const QHeaderView*>(W)) return false;
    return qobject_cast<const QAbstractButton*>(W) || qobject_cast<const QComboBox*>(W) ||
           qobject_cast<const QLineEdit*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
           qobject_cast<const QAbstractSlider*>(W) || qobject_cast<const QAbstractItemView*>(W) ||
           qobject_cast<const QPlainTextEdit*>(W) || qobject_cast<const QTextEdit*>(W) ||
           qobject_cast<const QProgressBar*>(W) || qobject_cast<const QTabBar*>(W);
}

QString Path(const QWidget* AWidget) {
    QStringList parts;
    for (const QWidget* w = AWidget; w; w = w->parentWidget())
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
    return parts.join(QLatin1Char('/'));
}

// The controls below ARoot that have no accessible name, one line each.
QStringList Unnamed(QWidget* ARoot) {
    QStringList out;
    QList<QWidget*> widgets = ARoot->findChildren<QWidget*>();
    widgets.prepend(ARoot);
    for (QWidget* w : widgets) {
        if (!Reachable(w)) continue;
        if (w->isWindow() && w != ARoot) continue;  // a popup of its own
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int t = 0; t < bar->count(); ++t)
                if (bar->isTabVisible(t) && bar->tabText(t).trimmed().isEmpty())
                    out << Path(w) + QStringLiteral(" tab %1").arg(t);
        }
        if (Actionable(w) && AccessibleName(w).isEmpty())
            out << Path(w) + QStringLiteral(" (") + w->metaObject()->className() + ")";
    }
    for (QMenu* menu : ARoot->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator() && a->iconText().trimmed().isEmpty())
                out << Path(menu) + QStringLiteral(" item ") + a->objectName();
    return out;
}

TMeterControl SimLikeMeter() {
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = QStringLiteral("/dev/pts/zor8-test");
    mc.CommType = 1;
    mc.MeterModel = METER_MODEL_ZOR8;
    mc.AppRunState = AppRunStates::Ready;
    mc.ZOR8MeterCurrentState.MeterRunMode = METER_RUN_MODE_APP;
    StringToMeterText(QStringLiteral("Lab"), mc.ZOR8MeterCurrentState.OrgName);
    return mc;
}

class AccessibleNames : public ::testing::Test {
protected:
    void SetUp() override {
        gIniDef.DebugLevel = 3;  // every tab shows
        gIniDef.LanguageID = alEnglish;
        Form = std::make_unique<TFormMain>();
        Form->FStartRunOnShow = false;
        Form->show();
        ASSERT_NE(gZOR8ControlUSL, nullptr);
        Meter = SimLikeMeter();
        TMeterRecordTestPeer::Put(*gMeterControlList, Meter.CommID, Meter);
        gZOR8ControlUSL->pInitOK();
        Form->ActionOpenCsvFile->trigger();
    }
    void TearDown() override {
        Prompter.DialogResult = 1;
        Form.reset();
    }

    void Switch(int ALanguage) {
        (ALanguage == alChinese ? Form->ActionChinese : Form->ActionEnglish)->trigger();
        ASSERT_EQ(gSystemRunData.LanguageID, ALanguage);
    }

    TWorkDirScope Dir;
    TFakePrompter Prompter;
    TPrompterScope Scope{&Prompter};
    std::unique_ptr<TFormMain> Form;
    TMeterControl Meter;
};

TEST_F(AccessibleNames, EveryControlOfTheMainWindowAndDialogsIsNamedInBothLanguages) {
    ASSERT_TRUE(Form->TabSheetMeter1->TabVisible());
    for (int language : {alChinese, alEnglish}) {
        Switch(language);
        const QStringList unnamed = Unnamed(Form.get());
        EXPECT_TRUE(unnamed.isEmpty()) << "language " << language << ":\n"
                                       << unnamed.join('\n').toStdString();

        TFormAboutZOR8 about(Form.get());
        about.pSetMeterControl(Meter);
        TFormAboutZOR8Lab aboutLab(Form.get());
        TFormCloseQuery close(Form.get());
        close.pSetName(gComponentTitleName);
        TFormSetColor colors(Form.get());
        TFormZOR8EnterPassword password(Form.get(), Meter);
        TFormZOR8Calibration calibration(Form.get(), Meter);
        calibration.pInit();
        TFormZOR8ModifyPassword change(Form.get(), Meter);
        TFormZOR8OnlineUpdate update(Form.get(), Meter);
        for (QDialog* d : std::initializer_list<QDialog*>{
                 &about, &aboutLab, &close, &colors, &password, &calibration, &change, &update}) {
            const QStringList inDialog = Unnamed(d);
            EXPECT_TRUE(inDialog.isEmpty()) << "language " << language << ":\n"
                                            << inDialog.join('\n').toStdString();
        }
    }
}

// A channel's box on the curve page is named by its channel label in the current language and
// describes its sensor, so that the boxes of one sensor model can be told apart.
TEST_F(AccessibleNames, ChannelBoxesAreNamedByTheirChannel) {
    for (int language : {alChinese, alEnglish}) {
        Switch(language);
        const QString channel = fGetComponentTitleName(language).ChannelName;
        auto* curves = Form->TabSheetMeter1->findChild<TFrameZOR8RunDataLine*>();
        ASSERT_NE(curves, nullptr);
        const QList<QCheckBox*> boxes = curves->findChildren<QCheckBox*>();
        ASSERT_EQ(boxes.size(), 8);
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(AccessibleName(boxes[c]).toStdString(),
                      (channel + QString::number(c + 1)).toStdString());
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(boxes[c]);
            EXPECT_EQ(i->text(QAccessible::Description).toStdString(),
                      QString(boxes[c]->text()).replace("&&", "&").toStdString());
        }
    }
}

// A tool button is named by the caption of the action it does, or else by its hint, and follows
// a language switch; its tool tip stays the hint.
TEST_F(AccessibleNames, ToolButtonsTakeTheirActionsCaption) {
    struct TCase {
        QToolButton* TFormMain::*Button;
        QString TAppMenuName::*Caption;  // nullptr: named by its hint
        QString THintPrompt::*Hint;
    };
    const TCase cases[] = {
        {&TFormMain::sbRun, &TAppMenuName::mRun, &THintPrompt::sbRun},
        {&TFormMain::sbStop, &TAppMenuName::mStop, &THintPrompt::sbStop},
        {&TFormMain::sbExit, &TAppMenuName::mExit, &THintPrompt::sbExit},
        {&TFormMain::sbCalibration, &TAppMenuName::mCalibrationZOR, &THintPrompt::sbCalibration},
        {&TFormMain::sbOpenCSVFile, &TAppMenuName::mOpenCsvFile, &THintPrompt::sbOpenCSVFile},
    };
    for (int language : {alChinese, alEnglish}) {
        Switch(language);
        const TAppMenuName& m = fGetAppMenuName(language);
        const THintPrompt& h = fGetHintPrompt(language);
        for (const TCase& c : cases) {
            QToolButton* b = (*Form).*c.Button;
            const QString expected = c.Caption ? m.*c.Caption : (h.*c.Hint).trimmed();
            EXPECT_EQ(AccessibleName(b), expected) << b->objectName().toStdString();
            EXPECT_EQ(b->toolTip(), h.*c.Hint) << b->objectName().toStdString();
        }
        // A view's button is named by the hint of the view's row, in the language shown.
        const std::span<const TRunDataViewKind> views = fRunDataViewKinds();
        ASSERT_EQ(Form->sbRunData.size(), views.size());
        for (size_t i = 0; i < views.size(); ++i) {
            QToolButton* b = Form->sbRunData[i];
            EXPECT_EQ(b->objectName(), fRunDataButtonName(views[i]));
            EXPECT_FALSE(views[i].Hint().isEmpty()) << views[i].Name;
            EXPECT_EQ(AccessibleName(b), views[i].Hint().trimmed()) << views[i].Name;
            EXPECT_EQ(b->toolTip(), views[i].Hint()) << views[i].Name;
        }
        const std::pair<const char*, QString THintPrompt::*> builtIn[] = {
            {"sbRunDataLine", &THintPrompt::sbRunDataLine},
            {"sbRunDataDigit", &THintPrompt::sbRunDataDigit},
            {"sbRunDataGrid", &THintPrompt::sbRunDataGrid},
        };
        for (const auto& [name, hint] : builtIn) {
            auto* b = Form->findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->toolTip(), h.*hint) << name;
        }
    }
}

// The page control keeps hidden tabs in its bar; a person sees only the others, and so do
// screen readers and the GUI tests: the bar lists the visible tabs by caption, marks the one in
// front, and a tab's press action brings its page to the front.
TEST(PageControlAccessible, ListsOnlyTheVisibleTabs) {
    TPageControl pc;
    TTabSheet* a = pc.AddPage("A", "Meter & Co");
    TTabSheet* b = pc.AddPage("B", "Hidden");
    TTabSheet* c = pc.AddPage("C", "CSV");
    b->SetTabVisible(false);
    pc.show();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(pc.TabBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);
    auto tabs = [bar] {
        QStringList names;
        for (int i = 0; i < bar->childCount(); ++i)
            if (QAccessibleInterface* t = bar->child(i); t->role() == QAccessible::PageTab)
                names << t->text(QAccessible::Name) + (t->state().selected ? "*" : "");
        return names;
    };
    EXPECT_EQ(tabs(), QStringList({"Meter & Co*", "CSV"}));
    EXPECT_EQ(bar->text(QAccessible::Name), "Meter & Co");

    QAccessibleInterface* csv = bar->child(1);
    EXPECT_EQ(bar->indexOfChild(csv), 1);
    EXPECT_EQ(csv->parent(), bar);
    csv->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pc.ActivePage(), c);
    EXPECT_EQ(tabs(), QStringList({"Meter & Co", "CSV*"}));

    a->SetTabVisible(false);
    b->SetTabVisible(true);
    EXPECT_EQ(tabs(), QStringList({"Hidden", "CSV*"}));
}

}  // namespace
