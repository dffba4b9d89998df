/*
 * Test doubles for the service layer. TServiceFixture builds the real business logic and the real
 * service layer, and binds both to one meter list, one USB list and the controls of a
 * TFakeMainForm; by default a page factory also makes a TFakePage for each meter tab. A test plays
 * the meter through MeterSends, which picks the packet type and command from TFrameOf and hands
 * the frame to the business logic's dispatcher. Each fake page listens to its meter's session and
 * records what reaches it under the names of its entry points. TFakePrompter and TGlobalStateGuard
 * put back the prompter and the program-wide texts and settings when they are destroyed.
 */
#pragma once
// Fakes for the service layer's tests: meter pages that record what reaches them, and a main
// window of real actions, tool buttons, labels, menus and the real page control, handed to the
// service layer as the program's window hands over its own.

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "../protocol/dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "uAppDataDef.h"
#include "uCommHandle.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uRunDataViewKinds.h"
#include "uZOR8ControlUSL.h"

// Test helpers live in their own namespace: other test files of the same program have
// fakes of the same names.
namespace svctest {

// The entry point a page had for a record the meter pushes or reports, named by its type (not
// by its place in TPushedRecord, which grows as records are added); "Pushed:" and the type for a
// record no page had an entry point for.
template <class T>
constexpr const char* PushedCallOf() {
    // Each `if constexpr` branch is dropped unless T is exactly that type, so a type that matches
    // none of them falls through to nullptr; PushedCall turns that nullptr into a "Pushed:" name.
    if constexpr (std::is_same_v<T, TMeterGPSData>) return "pHandleMeterGPSDataEvent";
    if constexpr (std::is_same_v<T, TMeterBattaryLevel>) return "pHandleMeterBattaryLevelEvent";
    if constexpr (std::is_same_v<T, TMeterUTCData>) return "pHandleMeterUTCEvent";
    if constexpr (std::is_same_v<T, TMeterDisplayConfigData>)
        return "pHandleMeterDisplayConfigData";
    if constexpr (std::is_same_v<T, TExtFuncConfigData>) return "pHandleExtFuncConfigData";
    if constexpr (std::is_same_v<T, TZOR8MeterCurrentState>) return "pHandleMeterPushState";
    if constexpr (std::is_same_v<T, TAppStateRecord>) return "pHandlePushAppState";
    if constexpr (std::is_same_v<T, TAddToMeterReturnData>)
        return "pHandleAddToMeterReturnDataEvent";
    if constexpr (std::is_same_v<T, TSDFileRealDataResult>)
        return "pHandleReadSDFileDataResultEvent";
    return nullptr;
}

// The generic lambda is instantiated once for each alternative of the variant. The fallback name
// comes from typeid(T).name(), which is implementation-defined, so its text differs between
// compilers; only the "Pushed:" prefix is the same everywhere.
inline QString PushedCall(const TPushedRecord& ARecord) {
    return std::visit(
        []<class T>(const T&) {
            const char* call = PushedCallOf<T>();
            return call ? QString::fromLatin1(call)
                        : QStringLiteral("Pushed:") + QString::fromLatin1(typeid(T).name());
        },
        ARecord);
}

// What one fake page received, in order ("pInit", "SetMeterControl", "pNewRealData", ...).
class TFakePage : public IZOR8MeterPage {
public:
    // The widget is a child of ASheet, so it shows on that meter tab, and it is named AName so a
    // test can find it by object name. The page adds itself to ARegistry as soon as it is built.
    TFakePage(TTabSheet* ASheet, const QString& AName, std::vector<TFakePage*>* ARegistry)
        : FRegistry(ARegistry) {
        Widget = new QWidget(ASheet);
        Widget->setObjectName(AName);
        Name = AName;
        ARegistry->push_back(this);
    }
    // The page clears its own slot in the registry but does not erase it, so the other pages keep
    // their indexes and a test can see that this page was destroyed. Deleting Widget also ends the
    // session connections whose context is that widget, so no lambda that captured `this` can run
    // after the page is gone.
    ~TFakePage() override {
        for (TFakePage*& p : *FRegistry)
            if (p == this) p = nullptr;
        delete Widget;
    }

    // Counts how many times ACall appears in Calls, e.g. 2 after two pInit calls.
    int Count(const QString& ACall) const { return int(Calls.count(ACall)); }

    QWidget* fWidget() const override { return Widget; }
    void pInit() override { Calls << "pInit"; }
    void pExit() override { Calls << "pExit"; }
    void pExitTable() override { Calls << "pExitTable"; }
    void pEnterFrame() override { Calls << "pEnterFrame"; }
    void pReplaceForm() override { Calls << "pReplaceForm"; }
    void pFirstCheck() override { Calls << "pFirstCheck"; }
    void SetMeterControl(const TMeterControl& AMeterControl) override {
        Calls << "SetMeterControl";
        MeterControl = AMeterControl;
    }
    void SetUSLActionRequest(TUSLActionRequestFunc AEvent) override {
        ActionRequest = std::move(AEvent);
    }
    void SetUSLMeterRunStateRequest(TUSLMeterRunStateRequestFunc AEvent) override {
        RunStateRequest = std::move(AEvent);
    }
    void SetOnShowDebugMsg(TShowMsgEvent AEvent) override { Debug = std::move(AEvent); }
    void pSetScreenShowMode(int32_t AMode) override {
        Calls << "pSetScreenShowMode";
        ScreenMode = AMode;
    }
    void pResetChannelColor(const TChanelColorDef& AColor) override {
        Calls << "pResetChannelColor";
        Colors = AColor;
    }
    void pOnActionOpenExecute() override { Calls << "pOnActionOpenExecute"; }
    void pOnActionSaveExecute() override { Calls << "pOnActionSaveExecute"; }
    void pOnActionSaveAsExecute() override { Calls << "pOnActionSaveAsExecute"; }
    void pOnActionSaveAllExecute() override { Calls << "pOnActionSaveAllExecute"; }
    // Unsaved is given out once and then cleared, so a second call returns an empty list unless
    // the test fills Unsaved again.
    QStringList fSaveUnsavedFiles() override {
        Calls << "fSaveUnsavedFiles";
        QStringList saved = Unsaved;
        Unsaved.clear();
        return saved;
    }

    // The page's data arrive through the session of its meter, recorded under the names of the
    // page's entry points.
    void pListen(TMeterSession* ASession) override {
        // The old session's connections are removed first, so after a switch only the new session
        // reaches the page. Session is a QPointer, so if the old session is already destroyed the
        // pointer is null and the disconnect is skipped. Passing nullptr only stops listening.
        if (Session) QObject::disconnect(Session, nullptr, Widget, nullptr);
        Session = ASession;
        if (!ASession) return;
        const QString id = ASession->CommID();
        // Each signal wired through this helper ignores its arguments. It records only the call
        // name and the CommID that was read when pListen ran. ACall always points to a string
        // literal, so keeping the pointer inside the slot is enough.
        auto on = [&](auto ASignal, const char* ACall) {
            QObject::connect(ASession, ASignal, Widget, [this, id, ACall] { Data(ACall, id); });
        };
        on(&TMeterSession::sampleAdded, "pHandleZOR8RealData");
        on(&TMeterSession::recordingStarted, "pNewRealData");
        on(&TMeterSession::recordingEnded, "pStopRealData");
        on(&TMeterSession::sampleRateChanged, "pHandleSampleRateData");
        on(&TMeterSession::sensorCalParamsChanged, "pHandleSensorCalParamModifyEvent");
        // Besides recording the call, the new name is kept in MeterIDName so a test can check the
        // text that arrived.
        QObject::connect(ASession, &TMeterSession::meterNameChanged, Widget,
                         [this, id](const QString& AName) {
                             Data("pHandleMeterIDData", id);
                             MeterIDName = AName;
                         });
        // A changed record goes through SetMeterControl, so it shows up in Calls as
        // "SetMeterControl" and never in DataCalls.
        QObject::connect(ASession, &TMeterSession::recordChanged, Widget,
                         [this](const TMeterControl& AMeter) { SetMeterControl(AMeter); });
        // The record type held by the variant chooses the recorded name (see PushedCallOf), e.g. a
        // TMeterGPSData is recorded as "pHandleMeterGPSDataEvent".
        QObject::connect(
            ASession, &TMeterSession::recordPushed, Widget,
            [this, id](const TPushedRecord& ARecord) { Data(PushedCall(ARecord), id); });
    }
    QString Name;
    QWidget* Widget = nullptr;
    QStringList Calls;
    // (call, CommID) of every data call.
    std::vector<std::pair<QString, QString>> DataCalls;
    TMeterControl MeterControl;
    TUSLActionRequestFunc ActionRequest;
    TUSLMeterRunStateRequestFunc RunStateRequest;
    TShowMsgEvent Debug;
    int32_t ScreenMode = 0;
    TChanelColorDef Colors{};
    QString MeterIDName;
    QStringList Unsaved;              // names fSaveUnsavedFiles reports once
    QPointer<TMeterSession> Session;  // listened to

private:
    // Each data call goes into both lists. Calls therefore keeps data calls and lifecycle calls in
    // one order, while DataCalls also says which meter each data call came from.
    void Data(const QString& ACall, const QString& ACommID) {
        Calls << ACall;
        DataCalls.emplace_back(ACall, ACommID);
    }
    std::vector<TFakePage*>* FRegistry;
};

// A main window of named controls, handed to the service layer by Controls().
class TFakeMainForm : public QWidget {
public:
    // Each control is created with the form as its Qt parent, which deletes it. The maps only hold
    // pointers to look controls up by name. Actions and buttons start disabled, so a test sees
    // only what the service layer enables.
    TFakeMainForm() {
        setObjectName("FormMain");
        auto* lay = new QVBoxLayout(this);
        for (const char* n : {"ActionOpenCsvFile",
                              "ActionCloseCsvFile",
                              "ActionOpen",
                              "ActionSave",
                              "ActionSaveAs",
                              "ActionSaveAll",
                              "ActionAutoSave",
                              "ActionExit",
                              "ActionAutoScroll",
                              "ActionCOMSetup",
                              "ActionTimeCal",
                              "ActionRun",
                              "ActionRunAll",
                              "ActionStop",
                              "ActionStopAll",
                              "ActionDownload",
                              "ActionSetup",
                              "ActionClearZORMemory",
                              "ActionAboutZOR",
                              "ActionAboutZORLab",
                              "ActionEnglish",
                              "ActionChinese",
                              "ActionFrench",
                              "ActionSaveCalibrationData",
                              "ActionLoadDefaultCalibrationData",
                              "ActionCalibrationZOR",
                              "ActionDelete",
                              "ActionShowData",
                              "ActionFactorySetting",
                              "ActionUpdate",
                              "ActionSetChColor"}) {
            auto* a = new QAction(QString::fromLatin1(n), this);
            a->setObjectName(n);
            a->setEnabled(false);
            Actions[n] = a;
        }
        for (const char* n :
             {"sbExit", "sbOpenCSVFile", "sbOpen", "sbSave", "sbStop", "sbRun", "sbCalibration",
              "sbDownload", "sbSaveAll", "sbStopAll", "sbRunAll", "sbSetup", "sbCloseCsvFile"}) {
            auto* b = new QToolButton(this);
            b->setObjectName(n);
            b->setEnabled(false);
            Buttons[n] = b;
        }
        // A button per view, named as the window names it ("sbRunDataLine", ...).
        for (const TRunDataViewKind& kind : fRunDataViewKinds()) {
            // The map key is the same name converted to std::string, so B() and Controls() find
            // the button under the name fRunDataButtonName gives it.
            auto* b = new QToolButton(this);
            b->setObjectName(fRunDataButtonName(kind));
            b->setEnabled(false);
            Buttons[fRunDataButtonName(kind).toStdString()] = b;
        }
        for (const char* n :
             {"PanelStatusTitle", "PanelStatus", "PanelPromptTitle", "PanelPrompt"}) {
            auto* l = new QLabel(this);
            l->setObjectName(n);
            Labels[n] = l;
        }
        for (const char* n :
             {"miFile", "miTools", "miZOR", "miCalibration", "miLanguage", "miHelp"}) {
            auto* m = new QMenu(this);
            m->setObjectName(n);
            Menus[n] = m;
        }
        // The page control gets the no-meter page, then six meter sheets, then the debug page.
        // Each meter sheet gets a layout, so a page widget placed on the sheet can be laid out
        // there.
        Pc = new TPageControl(this);
        Pc->setObjectName("pcMain");
        lay->addWidget(Pc);
        NoMeter = Pc->AddPage("tsNoMeter", "No Meter");
        for (int i = 0; i < 6; ++i) {
            Sheets[i] = Pc->AddPage(QStringLiteral("TabSheetMeter") + QString::number(i + 1));
            new QVBoxLayout(Sheets[i]);
        }
        Debug = Pc->AddPage("tsDebug", "Debug");
        // As at debug level 0: no tab shows, the no-meter page is in front.
        for (TTabSheet* s : Sheets) s->SetTabVisible(false);
        NoMeter->SetTabVisible(false);
        Debug->SetTabVisible(false);
        Pc->SetActivePage(NoMeter);
    }

    // map::at throws std::out_of_range for an unknown name, so a misspelt control fails the test
    // at once instead of handing back a null pointer.
    QAction* A(const char* n) { return Actions.at(n); }
    QToolButton* B(const char* n) { return Buttons.at(n); }

    // The controls as the main window hands them to the service layer.
    TMainFormControls Controls() {
        using C = TMainFormControls;
        // Each call builds a new struct from the same controls. The tables below pair a name with
        // a pointer-to-member, so a slot is filled by its name rather than by field order.
        // ActionAutoScroll and ActionShowData are created in the form but are not in the table, so
        // tests reach them only through A().
        TMainFormControls c;
        c.MainForm = this;
        c.PanelStatusTitle = Labels.at("PanelStatusTitle");
        c.PanelStatus = Labels.at("PanelStatus");
        c.PanelPromptTitle = Labels.at("PanelPromptTitle");
        c.PanelPrompt = Labels.at("PanelPrompt");
        c.PageControl = Pc;
        for (size_t i = 0; i < Sheets.size(); ++i) c.TabSheetMeter[i] = Sheets[i];
        c.TabSheetNoMeter = NoMeter;
        const std::pair<const char*, QPointer<QAction> C::*> actions[] = {
            {"ActionOpenCsvFile", &C::ActionOpenCsvFile},
            {"ActionCloseCsvFile", &C::ActionCloseCsvFile},
            {"ActionOpen", &C::ActionOpen},
            {"ActionSave", &C::ActionSave},
            {"ActionSaveAs", &C::ActionSaveAs},
            {"ActionSaveAll", &C::ActionSaveAll},
            {"ActionAutoSave", &C::ActionAutoSave},
            {"ActionExit", &C::ActionExit},
            {"ActionDownload", &C::ActionDownload},
            {"ActionCOMSetup", &C::ActionCOMSetup},
            {"ActionTimeCal", &C::ActionTimeCal},
            {"ActionSetChColor", &C::ActionSetChColor},
            {"ActionRun", &C::ActionRun},
            {"ActionRunAll", &C::ActionRunAll},
            {"ActionStop", &C::ActionStop},
            {"ActionStopAll", &C::ActionStopAll},
            {"ActionCalibrationZOR", &C::ActionCalibrationZOR},
            {"ActionSetup", &C::ActionSetup},
            {"ActionSaveCalibrationData", &C::ActionSaveCalibrationData},
            {"ActionLoadDefaultCalibrationData", &C::ActionLoadDefaultCalibrationData},
            {"ActionClearZORMemory", &C::ActionClearZORMemory},
            {"ActionFactorySetting", &C::ActionFactorySetting},
            {"ActionAboutZOR", &C::ActionAboutZOR},
            {"ActionAboutZORLab", &C::ActionAboutZORLab},
            {"ActionEnglish", &C::ActionEnglish},
            {"ActionChinese", &C::ActionChinese},
            {"ActionFrench", &C::ActionFrench},
            {"ActionDelete", &C::ActionDelete},
            {"ActionUpdate", &C::ActionUpdate},
        };
        // The raw pointer from the map is stored in the QPointer field; the form stays the owner
        // of the control.
        for (const auto& [name, field] : actions) c.*field = Actions.at(name);
        // The QToolButton pointers convert up to QAbstractButton when they are stored in these
        // fields.
        const std::pair<const char*, QPointer<QAbstractButton> C::*> buttons[] = {
            {"sbOpenCSVFile", &C::sbOpenCSVFile},
            {"sbCloseCsvFile", &C::sbCloseCsvFile},
            {"sbOpen", &C::sbOpen},
            {"sbSave", &C::sbSave},
            {"sbSaveAll", &C::sbSaveAll},
            {"sbRun", &C::sbRun},
            {"sbRunAll", &C::sbRunAll},
            {"sbStop", &C::sbStop},
            {"sbStopAll", &C::sbStopAll},
            {"sbCalibration", &C::sbCalibration},
            {"sbDownload", &C::sbDownload},
            {"sbExit", &C::sbExit},
            {"sbSetup", &C::sbSetup},
        };
        for (const auto& [name, field] : buttons) c.*field = Buttons.at(name);
        // The view buttons are handed over in the order fRunDataViewKinds returns the views.
        for (const TRunDataViewKind& kind : fRunDataViewKinds())
            c.RunDataButtons.push_back(Buttons.at(fRunDataButtonName(kind).toStdString()));
        const std::pair<const char*, QPointer<QMenu> C::*> menus[] = {
            {"miFile", &C::miFile},         {"miTools", &C::miTools},
            {"miZOR", &C::miZOR},           {"miCalibration", &C::miCalibration},
            {"miLanguage", &C::miLanguage}, {"miHelp", &C::miHelp},
        };
        for (const auto& [name, field] : menus) c.*field = Menus.at(name);
        return c;
    }

    // These maps do not own anything. The form owns the controls through their Qt parent, so the
    // pointers stay valid for as long as the form exists.
    std::map<std::string, QAction*> Actions;
    std::map<std::string, QToolButton*> Buttons;
    std::map<std::string, QLabel*> Labels;
    std::map<std::string, QMenu*> Menus;
    TPageControl* Pc = nullptr;
    TTabSheet* NoMeter = nullptr;
    TTabSheet* Debug = nullptr;
    // Indexed by tab record, 0 to 5; Sheet() and Controls() read this array.
    std::array<TTabSheet*, 6> Sheets{};
};

// Answers every message box and file dialog without a window and remembers what was asked.
class TFakePrompter : public TPrompter {
public:
    // The fake installs itself while it is being built and puts back the earlier prompter when it
    // is destroyed. If two fakes are nested, the inner one must be destroyed first, or the outer
    // fake's prompter comes back too early.
    TFakePrompter() { FOld = SetPrompter(this); }
    ~TFakePrompter() override { SetPrompter(FOld); }
    // Every question is recorded as "caption|text" along with its buttons. Answer starts as false,
    // so every question is declined unless the test sets it to true.
    bool Question(QWidget*, const QString& c, const QString& t, TPromptButtons b) override {
        Asked << c + "|" + t;
        Buttons.push_back(b);
        return Answer;
    }
    void Information(QWidget*, const QString& c, const QString& t) override {
        Shown << c + "|" + t;
    }
    void Warning(QWidget*, const QString& c, const QString& t) override { Shown << c + "|" + t; }
    void Error(QWidget*, const QString& c, const QString& t) override { Shown << c + "|" + t; }
    // OnFileDialog runs before the answer is returned, so work that happens while the dialog is
    // open is done before the caller gets its file name.
    QString OpenFile(QWidget*, const QString&, const QString&, const QString& f) override {
        OpenFilters << f;
        if (OnFileDialog) OnFileDialog();
        return OpenAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        ++SaveDialogs;
        if (OnFileDialog) OnFileDialog();
        return SaveAnswer;
    }
    // Each dialog passed in is recorded. The result is OnExec's return value, or 0 when no OnExec
    // is set.
    int ExecModal(QDialog* ADialog) override {
        Dialogs.push_back(ADialog);
        return OnExec ? OnExec(ADialog) : 0;
    }

    bool Answer = false;
    QString OpenAnswer;
    QString SaveAnswer;
    int SaveDialogs = 0;
    // Runs while a file dialog is up, as events reaching the program's loop would.
    std::function<void()> OnFileDialog;
    QStringList Asked, Shown, OpenFilters;
    std::vector<TPromptButtons> Buttons;
    std::vector<QDialog*> Dialogs;  // valid only while shown
    std::function<int(QDialog*)> OnExec;

private:
    TPrompter* FOld = nullptr;
};

// One frame the frame layer sent.
struct TSentFrame {
    QString CommID;
    uint8_t DataType = 0;
    uint8_t Cmd = 0;
    uint8_t AddID = 0;
    QByteArray Payload;

    // The frame AFrame of ALength bytes as sent to AID.
    static TSentFrame Of(const QString& AID, const uint8_t* AFrame, int ALength) {
        TSentFrame f;
        f.CommID = AID;
        // The head is read by fReadProtocolHead: DataID becomes Cmd and AddDataID becomes AddID.
        // The payload is the ALength - PROTOCOL_HEAD_SIZE bytes that follow the head.
        const TProtocolHead h = fReadProtocolHead(AFrame);
        f.DataType = h.DataType;
        f.Cmd = h.DataID;
        f.AddID = h.AddDataID;
        f.Payload = QByteArray(reinterpret_cast<const char*>(AFrame) + PROTOCOL_HEAD_SIZE,
                               ALength - int(PROTOCOL_HEAD_SIZE));
        return f;
    }
};

// A frame layer whose frames are kept instead of sent.
class TCapturingCommHandle {
public:
    // The send function returns the full length, so the frame layer sees every frame as fully
    // written.
    TCapturingCommHandle() {
        Handle.SetSendDataFunc([this](const QString& id, const uint8_t* buf, int len) {
            Frames.push_back(TSentFrame::Of(id, buf, len));
            return len;
        });
    }
    // Returns the captured frames whose command is ACmd, in the order they were sent.
    std::vector<TSentFrame> Of(uint8_t ACmd) const {
        std::vector<TSentFrame> r;
        for (const TSentFrame& f : Frames)
            if (f.Cmd == ACmd) r.push_back(f);
        return r;
    }
    TCommHandle Handle;
    std::vector<TSentFrame> Frames;
};

// A ZOR-8 meter record as the meter list holds it after its initial reads.
inline TMeterControl MakeMeter(const QString& ACommID, const QString& AOrgName,
                               uint8_t ARunMode = METER_RUN_MODE_APP, uint8_t ARunState = 0,
                               uint8_t AModel = METER_MODEL_ZOR8) {
    // Built on DefaultMeterControl. CommType is 2 and AppRunState is Ready, and the run mode, run
    // state, model and OrgName come from the arguments.
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = ACommID;
    mc.CommType = 2;
    mc.MeterModel = AModel;
    mc.AppRunState = AppRunStates::Ready;
    mc.ZOR8MeterCurrentState.MeterRunMode = ARunMode;
    mc.ZOR8MeterCurrentState.MeterRunState = ARunState;
    StringToMeterText(AOrgName, mc.ZOR8MeterCurrentState.OrgName);
    return mc;
}

// A group of the ambient temperature and channel 1, as the meter records and pushes it.
inline constexpr uint32_t kGroupLen = 20;
// The time stamp and channel 1 both follow AIndex, so a row shows which sample it came from. E.g.
// Group(5) gives SampleIndex 5, channel 1 equal to 5.0, and a time stamp 5 greater than
// Group(0)'s.
inline TZOR8GroupRealData Group(uint32_t AIndex) {
    TZOR8GroupRealData g{};
    g.GroupTypeCode = 1;
    g.GroupDataLength = kGroupLen;
    g.TimeStamp = 1614805567 + int32_t(AIndex);
    g.SampleIndex = AIndex;
    g.AcquiredData[0].ChannelCode = 0;
    g.AcquiredData[0].Value = 25.0f;
    g.AcquiredData[1].ChannelCode = 1;
    g.AcquiredData[1].Value = float(AIndex);
    return g;
}

// Sample indexes of the rows of a saved file.
inline QList<int> SavedIndexes(const QString& APath) {
    // The first 14 lines are skipped as the file's head, and blank lines are ignored. A row's
    // index is its first comma field, e.g. "17,..." gives 17. A field that is not a number gives
    // 0, and a file that cannot be opened gives an empty list.
    QFile f(APath);
    QList<int> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 14; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) out << lines[i].split(',').value(0).toInt();
    return out;
}

// Keeps the program-wide state a test changes and gives it back.
struct TGlobalStateGuard {
    // Each global is copied when the guard is built and written back by the destructor, so a
    // test's changes to texts, colours or run data do not reach the next test.
    TSystemRunData RunData = gSystemRunData;
    TAppMenuName Menu = gAppMenuName;
    TAppStateName State = gAppStateName;
    TAppPromptName Prompt = gAppPromptName;
    TComponentTitleName Titles = gComponentTitleName;
    THintPrompt Hints = gHintPrompt;
    TFileLabel Labels = gFileLabel;
    TMeterLanguageSet MeterLanguages = gMeterLanguageSet;
    std::array<TColor, 8> Colors = gChannelTextColor;
    ~TGlobalStateGuard() {
        gSystemRunData = RunData;
        gAppMenuName = Menu;
        gAppStateName = State;
        gAppPromptName = Prompt;
        gComponentTitleName = Titles;
        gHintPrompt = Hints;
        gFileLabel = Labels;
        gMeterLanguageSet = MeterLanguages;
        gChannelTextColor = Colors;
    }
};

// The frame that carries a record of type T, as the meter sends it (packet type and command).
template <class T>
struct TFrameOf;
// Each use of the macro specialises TFrameOf for one record type. TFrameOf is only declared, so
// calling MeterSends with a record type that has no line below fails to compile.
#define ZOR8_FRAME_OF(T, TYPE, CMD)           \
    template <>                               \
    struct TFrameOf<T> {                      \
        static constexpr uint8_t Type = TYPE; \
        static constexpr uint8_t Cmd = CMD;   \
    };
ZOR8_FRAME_OF(TZOR8SendRealData, PACKET_PUSH, ZOR8_PUSH_REAL_DATA)
ZOR8_FRAME_OF(TMeterStartData, PACKET_PUSH, ZOR8_START_REAL_DATA)
ZOR8_FRAME_OF(TMeterStopData, PACKET_PUSH, ZOR8_STOP_REAL_DATA)
ZOR8_FRAME_OF(TZOR8MeterCurrentState, PACKET_PUSH, METER_RUN_STATE)
ZOR8_FRAME_OF(TMeterGPSData, PACKET_PUSH, CMD_CHAR_GPS_DATA)
ZOR8_FRAME_OF(TMeterBattaryLevel, PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL)
ZOR8_FRAME_OF(TMeterUTCData, PACKET_REPLY, CMD_CHAR_ZOR_UTC_DATA)
ZOR8_FRAME_OF(TAddToMeterReturnData, PACKET_REPLY, CMD_CHAR_ZOR8_ADDTO_REAL_DATA)
ZOR8_FRAME_OF(TSDFileRealDataResult, PACKET_REPLY, SD_GET_FILE_DATA)
ZOR8_FRAME_OF(TMeterDisplayConfigData, PACKET_PUSH, METER_DISPLAY_CONFIG_DATA)
ZOR8_FRAME_OF(TExtFuncConfigData, PACKET_PUSH, EXT_FUNC_CONFIG_DATA)
ZOR8_FRAME_OF(TZOR8ArrayChannelRunConfigData, PACKET_PUSH, ZOR_8_RUN_CONFIG_DATA)
ZOR8_FRAME_OF(TZOR8ArraySensorTempletSumData, PACKET_PUSH, ZOR_8_SENSOR_TEMPLET_DATA)
ZOR8_FRAME_OF(TSensorTypeSumData, PACKET_PUSH, METER_SENSOR_TYPE_DATA)
#undef ZOR8_FRAME_OF

// The service layer bound to a fake main window, the real business logic binding (no transport)
// and a meter list of its own.
class TServiceFixture {
public:
    // AFakePages false: the program's own meter pages.
    explicit TServiceFixture(bool AFakePages = true) {
        // Guard is the fixture's first member, so it is built before this line and copies the
        // language as it was before; its destructor puts it back.
        gSystemRunData.LanguageID = alEnglish;
        BLL = std::make_unique<TZOR8MeterBLL>();
        BLL->SetLPMeterControlList(&List);
        BLL->SetUSBDeviceList(&USBList);
        BLL->SetOnShowDebugMsg(Sink("BLL"));
        USL = std::make_unique<TZOR8ControlUSL>();
        USL->SetOnShowDebugMsg(Sink("USL"));
        // Each page the service layer asks for is recorded in Made as (tab record, name) and added
        // to Pages through the page's own constructor.
        if (AFakePages)
            USL->SetPageFactory([this](int ARecord, TTabSheet* ASheet, const QString& AName) {
                Made.push_back({ARecord, AName});
                return std::make_unique<TFakePage>(ASheet, AName, &Pages);
            });
        USL->SetMeterControlList(&List);
        USL->SetUSBDeviceList(&USBList);
        USL->SetZOR8MeterBLL(BLL.get());
        USL->SetInitShowPromptEvent([this](const QString& p) { Prompts << p; });
        USL->SetMainFormControls(Form.Controls());
        BLL->pBindData(&Form);
    }

    // The meter AId sends ARecord: its frame goes through the business logic's dispatcher, as
    // the frame reader hands it over.
    template <class T>
    void MeterSends(const QString& AId, const T& ARecord) {
        // dtest::Bytes takes the record's bytes, and BlockFrame puts them into a frame with the
        // type and command from TFrameOf<T>. The dispatcher then handles that frame as if the
        // frame reader had passed it on.
        BLL->BLLCmdHandleEvent(
            AId, *dtest::BlockFrame(TFrameOf<T>::Type, TFrameOf<T>::Cmd, dtest::Bytes(ARecord)));
    }
    // The meter acknowledges the program's state (the first check ends with it).
    void MeterSendsAppState(const QString& AId, uint8_t AState) {
        BLL->BLLCmdHandleEvent(AId, *dtest::ValueFrame(PACKET_EXECUTED, PUSH_APP_STATE, AState));
    }

    // Lines from every source go into the one Lines list, in the order they were raised.
    TShowMsgEvent Sink(const QString& AWho) {
        return [this, AWho](TColor c, const QString& tag, const QString& text) {
            Lines.push_back({c, tag, text});
            (void)AWho;
        };
    }
    // True only when a line has exactly the colour AColor and its text contains APart.
    bool HasLine(const QString& APart, TColor AColor) const {
        for (const auto& l : Lines)
            if (l.Color == AColor && l.Text.contains(APart)) return true;
        return false;
    }
    int CountLines(const QString& APart) const {
        int n = 0;
        for (const auto& l : Lines)
            if (l.Text.contains(APart)) ++n;
        return n;
    }

    // The page on tab record ARecord (nullptr when it has none).
    TFakePage* Page(int ARecord) const {
        // The cast is only correct when the fixture was built with fake pages. The result is
        // nullptr when the tab has no page.
        return static_cast<TFakePage*>(USL->TabControlData(ARecord).FrameMeter.get());
    }
    TTabSheet* Sheet(int ARecord) const { return Form.Sheets[ARecord]; }

    // A meter in the list whose initial reads ended at start-up: the detection announced it,
    // and its session is open.
    void AddListed(const TMeterControl& AMeter) {
        // The record is put into the list first, then pMeterListed is called, so the session opens
        // for a meter that is already listed.
        TMeterRecordTestPeer::Put(List, AMeter.CommID, AMeter);
        USL->Sessions().pMeterListed(AMeter.CommID);
    }

    struct TLine {
        TColor Color;
        QString Tag;
        QString Text;
    };
    // Members are destroyed in reverse order, so USL goes first while Form and its sheets still
    // exist. A fake page's widget is a child of its sheet, so destroying the form first would
    // delete that widget before ~TFakePage deletes it again.
    TGlobalStateGuard Guard;
    TMeterControlList List;
    TUSBInfoDict USBList;
    TFakeMainForm Form;
    std::vector<TFakePage*> Pages;
    std::vector<std::pair<int, QString>> Made;
    QStringList Prompts;
    std::vector<TLine> Lines;
    std::unique_ptr<TZOR8MeterBLL> BLL;
    std::unique_ptr<TZOR8ControlUSL> USL;
};

}  // namespace svctest
