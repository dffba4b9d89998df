// The replies the Setup dialog reads itself (the free space of the meter's card or disk, the
// organisation name the meter holds, the channel configuration read back), and any other frame of
// its meter, of any packet type, command, additional byte and content, through the frame layer
// and the dispatcher to the configuration frame as the dialog hands them on, for meters of every
// model, channel count and sampling interval.
//
// What must hold after every frame: only a read reply changes anything. The free space shown is
// the count the meter sent: a card reply of the free space (additional byte 1) no longer than its
// record, the free bytes from its bytes; a disk's as text, the number it reads as when that is one
// a disk can hold; otherwise the space shown stays. The organisation name the frame keeps is the
// reply's text, cut to the name's 20 bytes and zero padded, and the frame names it. Nothing else
// of the meter's record changes, nothing is sent and no write starts.
//
// Input: [model][channels][rate][frames...]; a frame is [type][command][additional byte][length]
// [payload...]; type % 8 picks the packet type, command < 0x80 picks one of the replies the
// frame reads (else it is the command byte itself, minus 0x80).

#include <QLabel>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_gui.h"
#include "fuzz_session.h"
#include "uFrameConfig.h"
#include "uFrameZORGeneral.h"
#include "uMeterText.h"
#include "uReplyChannel.h"
#include "uSDFileDef.h"

using namespace fuzzsession;

namespace {

struct TSetupRig {
    TSetupRig()
        : Rig([] {
              fuzzgui::EnsureGuiApp("fuzz_setupreplies");
              return "fuzz_setupreplies";
          }()) {
        Frame.SetSendFunc([this](const QString&, const TChainRequest&) {
            ++Sent;
            return true;
        });
    }
    TRig Rig;
    TFrameConfig Frame;
    int Sent = 0;
};

TSetupRig& Setup() {
    static TSetupRig* rig = new TSetupRig;  // never destroyed: its widgets outlive the app
    return *rig;
}

const uint8_t kModels[4] = {METER_MODEL_ZOR8, METER_MODEL_ZOR8, 21, 51};
const uint8_t kTypes[8] = {PACKET_REPLY, PACKET_REPLY,      PACKET_EXECUTED, PACKET_REFUSED,
                           PACKET_PUSH,  PACKET_LIST_PIECE, PACKET_ACCEPTED, PACKET_REPLY};
const uint8_t kCommands[4] = {SD_BASE_DATA, GET_SPACE_OF_HD, COMPANY_NAME, CHANNEL_RUN_CONFIG_DATA};

// What the frame must show after AData.
struct TExpect {
    bool Space = false;  // a new free space is shown
    int64_t SpaceBytes = 0;
    bool Name = false;  // a new organisation name is kept
    char OrgName[20] = {};
};

TExpect Expect(const TCmdHandleData& AData) {
    TExpect e;
    if (AData.DataType != PACKET_REPLY) return e;
    switch (AData.CmdChar) {
        case SD_BASE_DATA:
            if (AData.AddDataID == 1 && AData.fBlockLength() <= sizeof(TSDGetSpaceResult)) {
                uint8_t raw[sizeof(TSDGetSpaceResult)] = {};
                std::memcpy(raw, AData.ArrayCharValue, AData.fBlockLength());
                uint32_t free = 0;
                std::memcpy(&free, raw + offsetof(TSDGetSpaceResult, FreeBytes), sizeof free);
                e.Space = true;
                e.SpaceBytes = free;
            }
            break;
        case GET_SPACE_OF_HD: {
            bool ok = false;
            const double bytes = AData.fStrValue().trimmed().toDouble(&ok);
            // A count of bytes a disk can hold; not a number is none.
            if (ok && std::isfinite(bytes) && bytes >= 0 && bytes <= 9e15) {
                e.Space = true;
                e.SpaceBytes = int64_t(bytes);
            }
            break;
        }
        case COMPANY_NAME: {
            const QByteArray text = AData.fStrBytes();
            e.Name = true;
            std::memcpy(e.OrgName, text.constData(),
                        std::min(sizeof e.OrgName, size_t(text.size())));
            break;
        }
        default:
            break;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TSetupRig& setup = Setup();
    TRig& rig = setup.Rig;
    TFrameConfig& frame = setup.Frame;
    fuzzmeter::TReader in(AData, ASize);
    const uint8_t model = kModels[in.Byte() & 3];
    TMeterControl meter = NewMeter(rig.ID, METER_RUN_STATE_READY, 0, 0);
    meter.MeterModel = meter.ZOR8FactoryData.MeterModel = model;
    meter.MeterOriginalInfo.ChannelNumber = in.Byte();
    const uint8_t rate = in.Byte();
    meter.ZOR8FactoryData.EM_SupportAT = rate & 0x80 ? 1 : 0;
    meter.ZOR8MeterCurrentState.SampleRate.SampleRateCode = rate & 0x7F;
    rig.Open(meter, nullptr);
    frame.pInit();
    frame.pSetMeterControl(meter);
    frame.SetCompanyName(MeterTextToString(meter.ZOR8MeterCurrentState.OrgName));
    setup.Sent = 0;

    TExpect expect;
    int offered = 0;
    const TReplyListener listener =
        rig.Bll.ReplyChannel().Join(rig.ID, [&](const QString&, const TCmdHandleData& AFrame) {
            expect = Expect(AFrame);
            ++offered;
            frame.pCmdHandleEvent(AFrame);
        });

    for (int step = 0; step < 16 && !in.Empty(); ++step) {
        const uint8_t type = kTypes[in.Byte() & 7];
        const uint8_t pick = in.Byte();
        const uint8_t cmd = pick < 0x80 ? kCommands[pick & 3] : uint8_t(pick - 0x80);
        const uint8_t add = in.Byte();
        size_t n = 0;
        const uint8_t* p = in.Bytes(in.Byte(), n);

        const TMeterControl before = frame.MeterControl();
        const QString spaceBefore = frame.FrameZORGeneral1->PanelHRemainBytes->text();
        const QString nameBefore = frame.OrgnizationName();
        expect = TExpect();
        offered = 0;
        rig.Feed(type, cmd, add, p, n);
        Check(offered <= 1);

        const QString space = frame.FrameZORGeneral1->PanelHRemainBytes->text();
        Check(space == (expect.Space ? QString::number(expect.SpaceBytes) : spaceBefore));
        const TMeterControl& after = frame.MeterControl();
        if (expect.Name) {
            Check(std::memcmp(after.ZOR8MeterCurrentState.OrgName, expect.OrgName,
                              sizeof expect.OrgName) == 0);
            Check(frame.OrgnizationName() == MeterTextToString(expect.OrgName));
            TMeterControl renamed = before;
            std::memcpy(renamed.ZOR8MeterCurrentState.OrgName, expect.OrgName,
                        sizeof expect.OrgName);
            Check(fuzzmeter::ChangedFields(after, renamed).empty());
        } else {
            Check(frame.OrgnizationName() == nameBefore);
            Check(fuzzmeter::ChangedFields(after, before).empty());
        }
        Check(setup.Sent == 0 && !frame.IsWriting() && !frame.Chain()->IsRunning());
    }
    return 0;
}
