// No access password in any debug line or debug file, whatever the chunking: the identity reply
// (0x86) and the password acknowledgement (0x2B) arrive split at every offset and a password
// write (0x2B) goes out split at every offset, through the real serial unit on a pseudo-terminal
// and through the USB unit on a fake channel, with hex dumps at their most (debug level 3). Every
// line goes to the debug pane as the main window writes it, and the pane is saved as the debug
// file the program writes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "../transport/test_serial_pty.h"
#include "../transport/test_usb_fakes.h"
#include "meterrecord_testutil.h"
#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uDebugPane.h"
#include "uMainBaseBLL.h"
#include "uMeterControl.h"

namespace {

const QByteArray kPassword = "Qz7#Kx9!";

// Every run of three password bytes, as the dumps would write them, and as text.
QStringList PasswordForms() {
    QStringList forms;
    for (qsizetype i = 0; i + 3 <= kPassword.size(); ++i) {
        const QByteArray part = kPassword.mid(i, 3);
        for (const char sep : {' ', ','}) {
            const QString hex = QString::fromLatin1(part.toHex(sep));
            forms << hex.toUpper() << hex.toLower();
        }
        forms << QString::fromLatin1(part);
    }
    return forms;
}

QByteArray IdentityReply() {
    TMeterOriginalInfo info{};
    info.ChannelNumber = 8;
    std::memcpy(info.MeterSN, "PWD0000001", 10);
    std::memcpy(info.MeterPassword, kPassword.constData(), size_t(kPassword.size()));
    return fBuildFrame(PACKET_REPLY, ZOR_8_METER_ORIGINAL_INFO_DATA, 0, &info, sizeof info);
}

QByteArray PasswordAck() {
    const QByteArray text = kPassword + '\0';
    return fBuildFrame(PACKET_EXECUTED, METER_PASSWORD, 0, text.constData(), size_t(text.size()));
}

std::vector<uint8_t> Bytes(const QByteArray& A) {
    return std::vector<uint8_t>(A.begin(), A.end());
}

// The layers below the user interface with every debug line in one pane, at debug level 3.
class TDumpRig {
public:
    TDumpRig() : FOldLevel(gSystemRunData.DebugLevel) {
        gSystemRunData.DebugLevel = 3;
        FOldQueue = gReceDataQueue;
        FOldList = gMeterControlList;
        gReceDataQueue = &Queue;
        gMeterControlList = &List;
        auto backend = std::make_shared<TFakeHidBackend>();
        Hid = backend.get();
        USB = std::make_unique<TUSBSIL>(nullptr, backend, std::make_unique<TFakeHotPlug>());
        Container.SetUSBSIL(USB.get());
        const auto pane = [this](TColor AColor, const QString& ATag, const QString& AText) {
            Pane.AppendLine(AColor, TCommonFunc::Now().toString("yyyy-MM-dd hh:mm:ss") + ": [" +
                                        ATag + "] " + AText);
        };
        Container.SetOnShowDebugMsg(pane);
        Container.pSetOnShowDebugMsg();
        Handle.SetOnShowDebugMsg(pane);
        Bll.SetOnShowDebugMsg(pane);
        TCommonFunc::SetOnShowDebugMsg(pane);
        Handle.SetCommContainer(&Container);
        Handle.pSetCommReceiveEvent();
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Bll.SetComPortList({});
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        Bll.SetCommContainer(&Container);
        Bll.SetCommHandle(&Handle);
        Bll.FOnCmdHandleEvent = [this](const QString&, const TCmdHandleData&) { ++Frames; };
    }
    ~TDumpRig() {
        Container.pCloseAllComPort();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TCommonFunc::SetOnShowDebugMsg(nullptr);
        gReceDataQueue = FOldQueue;
        gMeterControlList = FOldList;
        gSystemRunData.DebugLevel = FOldLevel;
    }

    void AddMeter(const QString& ACommID) {
        TMeterControl m = DefaultMeterControl();
        m.CommID = ACommID;
        m.MeterModel = METER_MODEL_ZOR8;
        m.AppRunState = AppRunStates::Ready;
        TMeterRecordTestPeer::Put(List, ACommID, m);
    }
    // Waits for the bytes to be stored as the start of a frame, or for one more frame handled.
    bool WaitStored(const QString& ACommID, qsizetype ASize) {
        return WaitFor([&] { return Handle.fGetLastReceBuf(ACommID).size() == ASize; }, 10000);
    }
    bool WaitFrames(int AFrames) {
        return WaitFor([&] { return Frames >= AFrames; }, 10000);
    }

    TMeterControlList List;
    TMeterControl Init;
    TUSBReceDataQueue Queue;
    TFakeHidBackend* Hid = nullptr;
    std::unique_ptr<TUSBSIL> USB;
    TCommContainer Container;
    TCommHandle Handle;
    TMainBaseBLL Bll;
    TDebugPane Pane;
    int Frames = 0;

private:
    int FOldLevel;
    TUSBReceDataQueue* FOldQueue;
    TMeterControlList* FOldList;
};

// The pane's lines and the debug file saved from it.
void ExpectNoPassword(TDebugPane& APane) {
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString file;
    const bool saved = TCommonFunc::SaveToDebugText(APane.ToRtf(), 4, &file);
    QDir::setCurrent(oldDir);
    ASSERT_TRUE(saved);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    ASSERT_GT(APane.LineCount(), 0);
    for (const QString& form : PasswordForms()) {
        EXPECT_FALSE(content.contains(form)) << form.toStdString();
        for (const TDebugPane::TLine& l : APane.Lines())
            EXPECT_FALSE(l.Text.contains(form))
                << form.toStdString() << " in " << l.Text.toStdString();
    }
    // The dumps are there, with the password blanked.
    EXPECT_TRUE(content.contains("2A 2A 2A 2A 2A 2A 2A 2A"));
}

}  // namespace

TEST(PasswordDumps, SerialPortSplitAtEveryOffset) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TDumpRig rig;
    rig.AddMeter(pty.Path);
    ASSERT_TRUE(rig.Container.fCreateComPort(pty.Path));
    for (const QByteArray& frame : {IdentityReply(), PasswordAck()}) {
        for (qsizetype k = 1; k < frame.size(); ++k) {
            SCOPED_TRACE(k);
            const int frames = rig.Frames;
            ASSERT_TRUE(pty.writeAll(Bytes(frame.left(k))));
            ASSERT_TRUE(rig.WaitStored(pty.Path, k));
            ASSERT_TRUE(pty.writeAll(Bytes(frame.mid(k))));
            ASSERT_TRUE(rig.WaitFrames(frames + 1));
        }
    }
    // The write goes out in pieces of every size.
    const qsizetype sent = 8 + kPassword.size() + 1;
    for (int piece = 1; piece <= sent; ++piece) {
        SCOPED_TRACE(piece);
        rig.Container.pSetMaxSendDataLength(piece);
        rig.Handle.pCommonSetCmd(pty.Path, METER_PASSWORD, kPassword, QStringLiteral("修改密码"));
        ASSERT_EQ(pty.readCount(size_t(sent)).size(), size_t(sent));
    }
    ExpectNoPassword(rig.Pane);
}

TEST(PasswordDumps, UsbDeviceSplitAtEveryOffset) {
    TDumpRig rig;
    const QString receiver = QStringLiteral("/dev/hidraw7");
    rig.Hid->Plug(receiver, 0x0483, 0x5750);
    rig.AddMeter(receiver);
    ASSERT_TRUE(rig.Container.fOpenUSBDevice(receiver));
    const int peer = rig.Hid->Peer(receiver);
    // Bytes from the meter: as many reports as they need.
    const auto send = [&](const QByteArray& ABytes) {
        for (qsizetype at = 0; at < ABytes.size(); at += USB_INPUT_PAYLOAD_MAX) {
            const QByteArray piece = ABytes.mid(at, USB_INPUT_PAYLOAD_MAX);
            if (!PeerSend(peer, InputReport(Bytes(piece)))) return false;
        }
        return true;
    };
    for (const QByteArray& frame : {IdentityReply(), PasswordAck()}) {
        for (qsizetype k = 1; k < frame.size(); ++k) {
            SCOPED_TRACE(k);
            const int frames = rig.Frames;
            ASSERT_TRUE(send(frame.left(k)));
            ASSERT_TRUE(rig.WaitStored(receiver, k));
            ASSERT_TRUE(send(frame.mid(k)));
            ASSERT_TRUE(rig.WaitFrames(frames + 1));
        }
    }
    // The write goes out in reports of every payload size: one device per report length.
    const qsizetype sent = 8 + kPassword.size() + 1;
    for (int piece = 1; piece <= sent; ++piece) {
        SCOPED_TRACE(piece);
        const QString path = QStringLiteral("/dev/hidraw-out%1").arg(piece);
        rig.Hid->Plug(path, 0x0483, 0x5750).Out = piece + 2;
        rig.AddMeter(path);
        ASSERT_TRUE(rig.Container.fOpenUSBDevice(path));
        rig.Handle.pCommonSetCmd(path, METER_PASSWORD, kPassword, QStringLiteral("修改密码"));
        const auto reports = PeerTakeAll(rig.Hid->Peer(path));
        EXPECT_EQ(qsizetype(reports.size()), (sent + piece - 1) / piece);
        rig.Container.pHid_CloseThisDevice(path);
    }
    ExpectNoPassword(rig.Pane);
}
