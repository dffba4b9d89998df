#pragma once
// Meters on the fake USB channel, answering from the test's side of the socketpair, and a rig
// that binds the real layers as the program does: USB layer and reader threads, container,
// frame reader, reply dispatcher, read chain and the supervision timer.

#include <sys/socket.h>

#include <QSocketNotifier>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "detect_testutil.h"
#include "dispatch_testutil.h"
#include "uMeterControl.h"

namespace dttest {

// A frame the program sent to a fake meter.
struct TRequest {
    uint8_t DataType = 0;
    uint8_t CmdChar = 0;
    uint8_t AddDataID = 0;
    QByteArray Payload;
};

// A ZOR-8 meter behind the fake USB channel. It cuts the program's frames out of the output
// reports and answers each read from its settings; Hook may answer a request its own way (return
// true when it did). Replies go back as input reports of at most 63 payload bytes.
class TFakeUsbMeter {
public:
    uint8_t Model = METER_MODEL_ZOR8;  // in the state record
    uint8_t RunMode = 2;
    uint8_t Version[3] = {3, 0, 0};
    uint8_t Ext = 1;
    QByteArray Password = "807162";
    TExtFuncConfigData ExtFunc{};
    TSensorCalParamSum CalParams{};
    bool Raw = false;  // a prototype: any report is answered with RawAnswer
    QByteArray RawAnswer = QByteArray("\x21\x22\x23", 3);
    std::function<bool(const TRequest&, TFakeUsbMeter&)> Hook;

    std::vector<TRequest> Requests;

    ~TFakeUsbMeter() { Detach(); }

    void Attach(int APeer) {
        Detach();
        FPeer = APeer;
        FInput.clear();
        FNotifier = std::make_unique<QSocketNotifier>(APeer, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { pRead(); });
    }
    void Detach() {
        FNotifier.reset();
        FPeer = -1;
    }

    // Read requests of ACmdChar so far.
    int CountReads(uint8_t ACmdChar) const {
        int n = 0;
        for (const TRequest& r : Requests)
            if (r.DataType == PACKET_READ && r.CmdChar == ACmdChar) ++n;
        return n;
    }
    std::vector<uint8_t> ReadCmds() const {
        std::vector<uint8_t> out;
        for (const TRequest& r : Requests)
            if (r.DataType == PACKET_READ) out.push_back(r.CmdChar);
        return out;
    }

    // Bytes to the program, as many input reports as they need.
    void SendBytes(const QByteArray& ABytes) {
        for (qsizetype at = 0; at < ABytes.size(); at += USB_INPUT_PAYLOAD_MAX) {
            const QByteArray piece = ABytes.mid(at, USB_INPUT_PAYLOAD_MAX);
            std::vector<uint8_t> report(64, 0);
            report[0] = uint8_t(piece.size());
            std::memcpy(report.data() + 1, piece.constData(), size_t(piece.size()));
            ::send(FPeer, report.data(), report.size(), MSG_NOSIGNAL);
        }
    }
    void Send(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const QByteArray& APayload = {}) {
        SendBytes(fBuildFrame(AType, ACmd, AAdd, APayload.constData(), size_t(APayload.size())));
    }
    // The reply this meter gives to a read.
    QByteArray Reply(uint8_t ACmd) const {
        auto frame = [&](const QByteArray& APayload, uint8_t AAdd = 0) {
            return fBuildFrame(PACKET_REPLY, ACmd, AAdd, APayload.constData(),
                               size_t(APayload.size()));
        };
        auto zero = [&](size_t ASize) { return frame(QByteArray(qsizetype(ASize), '\0')); };
        switch (ACmd) {
            case ALIVE:
                return frame({}, RunMode);
            case METER_RUN_STATE: {
                TZOR8MeterCurrentState s{};
                s.MeterModel = Model;
                s.MeterRunMode = RunMode;
                std::memcpy(s.OrgName, "USB-LAB", 7);
                return frame(dtest::Bytes(s));
            }
            case ZOR_8_METER_ORIGINAL_INFO_DATA: {
                TMeterOriginalInfo o{};
                o.ChannelNumber = 8;
                std::memcpy(o.MeterSN, "USB0000001", 10);
                std::memcpy(o.MeterPassword, Password.constData(),
                            std::min<size_t>(sizeof o.MeterPassword, size_t(Password.size())));
                return frame(dtest::Bytes(o));
            }
            case ZOR_8_FACTORY_DATA: {
                TZOR8FactoryData f{};
                f.MeterModel = METER_MODEL_ZOR8;
                f.ChannelNumber = 8;
                f.SoftVersion1 = Version[0];
                f.SoftVersion2 = Version[1];
                f.SoftVersion3 = Version[2];
                f.EM_SupportExtFunction = Ext;
                return frame(dtest::Bytes(f));
            }
            case ZOR_8_FACTORY_CHANNEL_DATA:
                return zero(sizeof(TMeterControl::ZOR8ArrayChannelFactoryData));
            case ZOR_8_SENSOR_CAL_PARAM_DATA:
                return frame(dtest::Bytes(CalParams));
            case METER_SENSOR_LIB_DATA:
                return zero(sizeof(TSensorModelLibSumData));
            case METER_SENSOR_UNIT_CLASS_DATA:
                return zero(sizeof(TSensorUnitClassSumData));
            case METER_SENSOR_TYPE_DATA:
                return zero(sizeof(TSensorTypeSumData));
            case ZOR_8_SENSOR_TEMPLET_DATA:
                return zero(sizeof(TZOR8ArraySensorTempletSumData));
            case ZOR_8_RUN_CONFIG_DATA:
                return zero(sizeof(TMeterControl::ZOR8ArrayChannelRunConfigData));
            case FACTORY_COMM_CHANNEL_DATA:
                return zero(sizeof(TCommChannelFactoryData));
            case METER_DISPLAY_CONFIG_DATA:
                return zero(sizeof(TMeterDisplayConfigData));
            case EXT_FUNC_CONFIG_DATA:
                return frame(dtest::Bytes(ExtFunc));
            case CMD_CHAR_GET_BATTARY_LEVEL:
                return zero(sizeof(TMeterBattaryLevel));
            default:
                return fBuildFrame(PACKET_REFUSED, ACmd, 0, nullptr, 0);
        }
    }

private:
    void pRead() {
        char buf[512];
        for (;;) {
            const ssize_t n = ::recv(FPeer, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) {  // the program closed the device
                FNotifier.reset();
                return;
            }
            if (n < 0) return;
            if (Raw) {
                SendBytes(RawAnswer);
                continue;
            }
            // Output report: number, count, payload.
            if (n < 2) continue;
            const int count = std::min<int>(uint8_t(buf[1]), int(n) - 2);
            FInput.append(buf + 2, count);
            pCutFrames();
        }
    }
    void pCutFrames() {
        while (FInput.size() >= qsizetype(PROTOCOL_HEAD_SIZE)) {
            const TProtocolHead h =
                fReadProtocolHead(reinterpret_cast<const uint8_t*>(FInput.constData()));
            const qsizetype len = fGetHeadDataLength(h);
            if (FInput.size() < qsizetype(PROTOCOL_HEAD_SIZE) + len) return;
            TRequest r;
            r.DataType = h.DataType;
            r.CmdChar = h.DataID;
            r.AddDataID = h.AddDataID;
            r.Payload = FInput.mid(qsizetype(PROTOCOL_HEAD_SIZE), len);
            FInput.remove(0, qsizetype(PROTOCOL_HEAD_SIZE) + len);
            Requests.push_back(r);
            if (Hook && Hook(r, *this)) continue;
            if (r.DataType == PACKET_READ) SendBytes(Reply(r.CmdChar));
        }
    }

    int FPeer = -1;
    QByteArray FInput;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

// Vendor and product of a meter and of a prototype.
inline constexpr uint16_t PID_METER = 0x5750;
inline constexpr uint16_t PID_PROTOTYPE = 0xEA70;

// The program's layers below the user interface, bound as the main window binds them, with
// meters on fake USB channels.
class TLiveRig {
public:
    TLiveRig() {
        FOldDetectList = gUSBDetectList;
        FOldQueue = gReceDataQueue;
        FOldMeterList = gMeterControlList;
        gUSBDetectList = &DetectList;
        gReceDataQueue = &Queue;
        gMeterControlList = &List;
        auto hid = std::make_shared<TFakeHid>();
        Hid = hid.get();
        Hid->OnPeerOpened = [this](const QString& APath, int APeer) {
            auto it = Meters.find(APath);
            if (it != Meters.end()) it->second->Attach(APeer);
        };
        Hid->OnPeerClosing = [this](const QString& APath) {
            auto it = Meters.find(APath);
            if (it != Meters.end()) it->second->Detach();
        };
        // Without a main window the USB layer drains its own queue.
        USB = std::make_unique<TUSBSIL>(nullptr, hid, std::make_unique<TNoHotPlug>());
        Container.SetUSBSIL(USB.get());
        Handle.SetCommContainer(&Container);
        Handle.pSetCommReceiveEvent();
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Bll.SetComPortList({});
        Bll.SetHostType(uhtZORLab);
        Bll.SetCommContainer(&Container);
        Bll.SetCommHandle(&Handle);
        Bll.SetUSBSIL(USB.get());
        Bll.SetUSBDetectList(&DetectList);
        Bll.SetUSBDeviceList(&DeviceList);
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        const auto keep = [this](TColor AColor, const QString& ATag, const QString& AText) {
            Lines.push_back({AColor, ATag, AText});
            if (OnLine) OnLine(Lines.back());
        };
        Bll.SetOnShowDebugMsg(keep);
        Handle.SetOnShowDebugMsg(keep);
        Bll.FOnCmdHandleEvent = [](const QString&, const TCmdHandleData&) {};
        Bll.FOnDetectEndEvent = [this](const QString& ACommID, int32_t AMode, int32_t AResult) {
            DetectEnds.push_back({ACommID, AMode, AResult});
        };
        Bll.FOnInitEndEvent = [this] { ++InitEnds; };
    }
    ~TLiveRig() {
        Bll.SetTimerIntervals(0, 0);
        Container.pCloseAllComPort();
        for (auto& [path, meter] : Meters) meter->Detach();
        Hid->OnPeerOpened = nullptr;
        Hid->OnPeerClosing = nullptr;
        gUSBDetectList = FOldDetectList;
        gReceDataQueue = FOldQueue;
        gMeterControlList = FOldMeterList;
    }

    // A device in the enumeration with a fake meter behind it (replacing one at the same path).
    TFakeUsbMeter& Plug(const QString& APath, uint16_t AVendor = 0x0483,
                        uint16_t AProduct = PID_METER) {
        bool listed = false;
        for (const THidDeviceInfo& d : Hid->Present) listed = listed || d.Path == APath;
        if (!listed) Hid->Plug(APath, AVendor, AProduct);
        auto& meter = Meters[APath];
        if (meter) meter->Detach();
        meter = std::make_unique<TFakeUsbMeter>();
        return *meter;
    }
    TFakeUsbMeter& Meter(const QString& APath) { return *Meters.at(APath); }

    TMeterControl Listed(const QString& ACommID) const {
        TMeterControl mc;
        List.TryGetValue(ACommID, mc);
        return mc;
    }
    bool DetectionOver() const {
        return Bll.ComDetectMode() == ComDetectModes::None && !Bll.IsDetectTimerActive();
    }
    int LineCount(const QString& APart, TColor AColor) const {
        int n = 0;
        for (const TLine& l : Lines)
            if (l.Color == AColor && l.Text.contains(APart)) ++n;
        return n;
    }

    TMeterControlList List;
    TMeterControl Init;
    TUSBInfoDict DetectList;
    TUSBInfoDict DeviceList;
    TUSBReceDataQueue Queue;
    TFakeHid* Hid = nullptr;
    std::unique_ptr<TUSBSIL> USB;
    TCommContainer Container;
    TCommHandle Handle;
    TMainBaseBLL Bll;
    std::map<QString, std::unique_ptr<TFakeUsbMeter>> Meters;
    std::vector<TLine> Lines;
    // Each line as it is written, inside the step that writes it.
    std::function<void(const TLine&)> OnLine;
    std::vector<TDetectEnd> DetectEnds;
    int InitEnds = 0;

private:
    TUSBInfoDict* FOldDetectList = nullptr;
    TUSBReceDataQueue* FOldQueue = nullptr;
    TMeterControlList* FOldMeterList = nullptr;
};

// The read chain of a ZOR-8 meter with firmware 3.0.0 and the extended functions.
inline const std::vector<uint8_t> kFullChain = {ALIVE, 0x2A, 0x86, 0x87, 0x88, 0xAA, 0xA8, 0xA9,
                                                0xAB,  0xA7, 0xA6, 0x82, 0xA5, 0xA2, 0x52};

}  // namespace dttest
