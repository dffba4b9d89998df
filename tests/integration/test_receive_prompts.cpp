// Message boxes and the receive path: replies arrive on a real serial port (a pseudo-terminal)
// and go through the frame reader and the reply dispatcher to a dialog's reply handler. The
// boxes they ask for (the calibration file written, the error log that cannot be written, the
// dialog's own) open only after the received bytes have been handled, through the program's
// prompter and its error-log hook as the program installs them; a box that is open does not
// stop the next replies from being handled.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <functional>

#include "../transport/test_serial_pty.h"
#include "meterrecord_testutil.h"
#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uMainBaseBLL.h"
#include "uMeterControl.h"
#include "uPrompter.h"
#include "uReceivePath.h"

namespace {

QString Hex(uint8_t ACmd) {
    return QString::asprintf("%02X", ACmd);
}

// Answers every box at once and writes down when it came.
class TRecordingPrompter final : public TPrompter {
public:
    struct TShown {
        QString Caption;
        QString Text;
        bool InReceivePath = false;
    };
    bool Question(QWidget*, const QString&, const QString&, TPromptButtons) override {
        return false;
    }
    void Information(QWidget*, const QString& ACaption, const QString& AText) override {
        Shown.push_back({ACaption, AText, ReceivePath::fIsActive()});
        Order << "shown " + AText;
        if (OnShow) OnShow(AText);
    }
    void Warning(QWidget* AOwner, const QString& ACaption, const QString& AText) override {
        Information(AOwner, ACaption, AText);
    }
    void Error(QWidget* AOwner, const QString& ACaption, const QString& AText) override {
        Information(AOwner, ACaption, AText);
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }

    std::vector<TShown> Shown;
    QStringList Order;
    std::function<void(const QString&)> OnShow;
};

// Installs the recording prompter and the error log's hook as the program does, in a folder of
// its own, for one test.
class TPromptScope {
public:
    explicit TPromptScope(TRecordingPrompter* APrompter) : FOld(SetPrompter(APrompter)) {
        FOldDir = QDir::currentPath();
        QDir::setCurrent(FDir.path());
        TCommonFunc::SetPrompter([](const QString& ACaption, const QString& AText) {
            Prompter().Information(nullptr, ACaption, AText);
        });
        // A log the program cannot write, not even as root: an attempt asks for a box.
        TCommonFunc::SetErrorLogFileName("/proc/zor8-no-such-dir/ZOR8-Lab.Log");
    }
    ~TPromptScope() {
        TCommonFunc::SetErrorLogFileName(QString());
        TCommonFunc::SetPrompter({});
        QDir::setCurrent(FOldDir);
        SetPrompter(FOld);
    }
    QString Path() const { return FDir.path(); }

private:
    TPrompter* FOld;
    QTemporaryDir FDir;
    QString FOldDir;
};

}  // namespace

TEST(ReceivePrompts, BoxesOpenOnlyAfterTheReceivedBytesAreHandled) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TRecordingPrompter prompter;
    TPromptScope scope(&prompter);

    TCommContainer container;
    ASSERT_TRUE(container.fCreateComPort(pty.Path));
    TMeterControlList list;
    TMeterControl meter = DefaultMeterControl();
    meter.CommID = pty.Path;
    meter.CommType = 1;
    meter.AppRunState = AppRunStates::Ready;
    meter.AppSubRunState = AppSubRunStates::ReadCalibrationData;
    std::memcpy(meter.MeterOriginalInfo.MeterSN, "CAL0000001", 10);
    TMeterRecordTestPeer::Put(list, pty.Path, meter);
    TMeterControl init;
    TCommHandle handle;
    handle.SetCommContainer(&container);
    handle.pSetCommReceiveEvent();
    handle.SetLPMeterControlList(&list);
    handle.SetLPInitControl(&init);
    TMainBaseBLL bll;
    bll.SetComPortList({});
    bll.SetLPMeterControlList(&list);
    bll.SetLPInitControl(&init);
    bll.SetCommContainer(&container);
    bll.SetCommHandle(&handle);
    TSystemRunData run;
    run.LanguageID = 1;
    bll.SetSystemRunData(run);
    // Red lines go to the error log, as the main window sends them.
    bll.SetOnShowDebugMsg([](TColor AColor, const QString& ATag, const QString& AText) {
        if (AColor == clr::Red) TCommonFunc::WriteErrorLog("Debug", ATag, AText);
    });
    // The dialog that is open hears every reply and tells the user.
    int handled = 0;
    bll.FOnCmdHandleEvent = [&](const QString&, const TCmdHandleData& AData) {
        prompter.Order << "handled " + Hex(AData.CmdChar);
        ++handled;
        Prompter().Information(nullptr, "Dialog", "reply " + Hex(AData.CmdChar));
    };

    const auto frame = [](uint8_t ACmd, const QByteArray& APayload = {}) {
        return fBuildFrame(PACKET_REPLY, ACmd, 0, APayload.constData(), size_t(APayload.size()));
    };
    const auto bytes = [](const QByteArray& A) { return std::vector<uint8_t>(A.begin(), A.end()); };
    // While the first box is open the meter goes on talking.
    bool talked = false;
    prompter.OnShow = [&](const QString&) {
        if (talked) return;
        talked = true;
        const int before = handled;
        ASSERT_TRUE(pty.writeAll(bytes(frame(METER_LANGUAGE_TYPE))));
        QEventLoop box;
        QTimer wake;  // looks again now and then; a box that waits in vain closes in the end
        const QDeadlineTimer bound(10000);
        QObject::connect(&wake, &QTimer::timeout, &box, [&] {
            if (handled > before || bound.hasExpired()) box.quit();
        });
        wake.start(5);
        box.exec();
    };

    // Calibration data (a box when its file is written), a reply nothing handles (a red line,
    // hence the error log, hence its box) and one more, in one chunk.
    const QByteArray chunk =
        frame(CALIBRATION_DATA, QByteArray(256, '\x11')) + frame(TEMP_UNIT) + frame(PUSH_APP_STATE);
    ASSERT_TRUE(pty.writeAll(bytes(chunk)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return handled == 4 && ReceivePath::fHeldCount() == 0 && !ReceivePath::fIsActive(); },
        10000));
    QCoreApplication::processEvents();

    ASSERT_TRUE(QFile::exists(scope.Path() + "/CalibrationData/CAL0000001.dld"));
    QStringList texts;
    for (const auto& s : prompter.Shown) {
        EXPECT_FALSE(s.InReceivePath) << s.Text.toStdString();
        texts << s.Text;
    }
    // Every box after the frame that asked for it; the boxes one after the other in the order
    // asked; the reply that came while the first box was open handled during it.
    const QString calibration =
        "写入校准数据文件[" +
        QDir::toNativeSeparators(scope.Path() + "/CalibrationData/" + "CAL0000001.dld") + "]成功!";
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[0], calibration);
    EXPECT_EQ(texts.filter("reply "),
              QStringList({"reply 65", "reply 22", "reply 2E", "reply 28"}));
    const auto at = [&](const QString& AEntry) { return prompter.Order.indexOf(AEntry); };
    EXPECT_LT(at("handled 65"), at("shown " + calibration));
    EXPECT_LT(at("shown " + calibration), at("handled 28"));
    EXPECT_LT(at("handled 28"), at("shown reply 65"));
    // The error log's box, when it asked for one, came out of the receive path too.
    EXPECT_EQ(
        texts.filter("写错误文件记录失败").size() + texts.filter("创建错误文件记录失败").size(), 1);

    container.pCloseAllComPort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
