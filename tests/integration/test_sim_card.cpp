// The simulated meter's SD card: the list in parts, file heads, file data made from the
// documented formula, deletion, format, free space, the file of a running recording, and faults.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packed_testutil.h"
#include "sim_port_testutil.h"
#include "uSDFileDef.h"

using namespace simport;

namespace {

// Copies the fixed 15-byte name field up to its first NUL. A name that fills all 15 bytes with no
// terminator is still bounded by strnlen, so it comes back at its full 15 characters.
std::string NameOf(const char (&AField)[15]) {
    return std::string(AField, strnlen(AField, 15));
}

// Builds the 15-byte name field of a request. A shorter name is padded with NULs, a longer one is
// cut at 15 bytes, and an empty name gives 15 zero bytes.
QByteArray NamePayload(const std::string& AName) {
    QByteArray p(15, '\0');
    std::memcpy(p.data(), AName.data(), std::min<size_t>(15, AName.size()));
    return p;
}

// Builds the 23-byte payload of a file data request: the 15-byte name, then the signed begin
// offset, then the byte count. Both numbers are copied raw in host byte order, and every data
// request below passes this 23 as its length.
QByteArray DataRequest(const std::string& AName, int32_t ABegin, uint32_t ABytes) {
    QByteArray p = NamePayload(AName);
    p.append(reinterpret_cast<const char*>(&ABegin), 4);
    p.append(reinterpret_cast<const char*>(&ABytes), 4);
    return p;
}

// Builds the 17-byte payload used on SD_BASE_DATA: a type byte, a zero byte, then the name. The
// tests send type 1 with a name as a write to delete, type 1 with an empty name as a read for free
// space, and type 0 with an empty name as a write to format.
QByteArray DeleteRequest(uint8_t AType, const std::string& AName) {
    QByteArray p(2, '\0');
    p[0] = char(AType);
    p += NamePayload(AName);
    return p;
}

// Keeps the files gathered over every part of one list answer, together with the packet type of
// each part in the order it came.
struct TListed {
    std::vector<TSDFileNameListData> Files;
    std::vector<uint8_t> PartTypes;
};

// Sends one list read, then collects frames until one arrives whose type is not PACKET_LIST_PIECE;
// that frame is the last part. A missing frame records a failure and returns what was gathered so
// far. With 25 files and parts of 10, the parts are a piece of 10, a piece of 10, then a reply
// with 5.
TListed ReadList(Sim& ASim) {
    TListed out;
    EXPECT_TRUE(ASim.read(SD_GET_FILE_LIST));
    for (;;) {
        auto f = ASim.readFrameOf(SD_GET_FILE_LIST);
        if (!f) {
            ADD_FAILURE() << "list part missing";
            return out;
        }
        out.PartTypes.push_back(f->Type);
        const auto part = RecordOf<TSDFileNameListSumData>(*f);
        // Each part must be exactly its 8-byte head plus the entries it counts, so a part cannot
        // claim more files than it carries.
        EXPECT_EQ(f->Payload.size(),
                  qsizetype(8 + part.FileNumberThisData * sizeof(TSDFileNameListData)));
        for (size_t i = 0; i < part.FileNumberThisData; ++i) out.Files.push_back(part.FileData[i]);
        if (f->Type != PACKET_LIST_PIECE) return out;
    }
}

// The value the card files are expected to hold: 100 × file + channel code + 0.01 × (group + 1).
// The group is zero-based, so group + 1 is the sample index. For example, file 2, channel 3, group
// 0 gives 203.01. It is computed in double and narrowed to float, so it matches the decoded value
// exactly.
float CardValue(int AFile, uint8_t ACode, uint32_t AGroup) {
    return float(100.0 * AFile + ACode + 0.01 * (AGroup + 1));
}

TEST(SimCard, TheListComesInPartsAndNamesEveryFile) {
    Sim sim;
    // With 25 files and a list part of 10, the answer comes as two pieces and a final reply.
    ASSERT_TRUE(sim.start({"--card-files", "25", "--card-list-part", "10", "--card-groups", "7"}));
    ASSERT_TRUE(sim.openPort());
    const TListed l = ReadList(sim);
    EXPECT_EQ(l.PartTypes,
              (std::vector<uint8_t>{PACKET_LIST_PIECE, PACKET_LIST_PIECE, PACKET_REPLY}));
    ASSERT_EQ(l.Files.size(), 25u);
    for (const TSDFileNameListData& f : l.Files) {
        EXPECT_EQ(f.FileFlag, 0);
        EXPECT_EQ(Copy(f.DataNumberPerGroup), 55);  // ambient temperature and eight channels
        // Seven groups of 55 bytes after the 520 bytes before them: 520 + 385 = 905.
        EXPECT_EQ(Copy(f.FileSize), 520 + 7 * 55);
        EXPECT_EQ(NameOf(f.FileName).size(), 14u);
    }
    EXPECT_NE(NameOf(l.Files[0].FileName), NameOf(l.Files[1].FileName));
}

TEST(SimCard, HeadAndDataFollowTheFormula) {
    Sim sim;
    // --card-at 0 makes files without the ambient value. Their groups are 50 bytes long, as the
    // list entry and the head confirm.
    ASSERT_TRUE(sim.start({"--card-files", "2", "--card-groups", "30", "--card-at", "0"}));
    ASSERT_TRUE(sim.openPort());
    const TListed l = ReadList(sim);
    ASSERT_EQ(l.Files.size(), 2u);
    // The second file is the one CardValue numbers 2.
    const std::string name = NameOf(l.Files[1].FileName);
    ASSERT_EQ(Copy(l.Files[1].DataNumberPerGroup), 50);

    // A head request carries only the 15-byte name.
    ASSERT_TRUE(
        sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_HEAD, 0, NamePayload(name).data(), 15)));
    auto hf = sim.readFrameOf(SD_GET_FILE_HEAD);
    ASSERT_TRUE(hf);
    ASSERT_EQ(hf->Payload.size(), qsizetype(sizeof(TSDFileHeadDataResult)));
    const auto head = RecordOf<TSDFileHeadDataResult>(*hf);
    EXPECT_EQ(NameOf(head.FileName), name);
    EXPECT_EQ(head.FileHead.DataLengthPerGroup, 50);
    EXPECT_EQ(Copy(head.FileHead.DataGroupNumber), 30u);
    EXPECT_EQ(head.FileHead.IsSupportAT, 0);
    EXPECT_EQ(head.FileHead.MeterModel, 30);
    // For 30 groups, the head's end stamp lies 29 after its start.
    EXPECT_EQ(head.FileHead.EndTime - head.FileHead.StartTime, 29);

    // Ten groups from the first, then a read that runs past the end of the file.
    for (const auto& [begin, asked, groups] : std::vector<std::tuple<int32_t, uint32_t, uint32_t>>{
             {520, 500, 10}, {520 + 25 * 50, 500, 5}}) {
        // First case: offset 520, 500 bytes, giving groups 0..9. Second case: offset 520 + 1250 =
        // 1770 is group 25. Only groups 25..29 remain there, so 500 bytes asked return 5 groups,
        // 250 bytes.
        const QByteArray req = DataRequest(name, begin, asked);
        ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
        auto df = sim.readFrameOf(SD_GET_FILE_DATA);
        ASSERT_TRUE(df);
        const auto d = RecordOf<TSDFileRealDataResult>(*df);
        EXPECT_EQ(NameOf(d.FileName), name);
        EXPECT_EQ(Copy(d.BeginPointer), begin);
        ASSERT_EQ(Copy(d.ReadBytes), groups * 50);
        // The zero-based group at the begin offset: (520 − 520) / 50 = 0 and (1770 − 520) / 50 =
        // 25.
        const uint32_t first = uint32_t(begin - 520) / 50;
        for (uint32_t g = 0; g < groups; ++g) {
            const TZOR8GroupValues v = fDecodeZOR8Group(
                fGroupFromBytes(reinterpret_cast<const char*>(d.ReadData) + g * 50, 50));
            EXPECT_EQ(Copy(v.SampleIndex), first + g + 1);
            EXPECT_FALSE(v.HasAT);
            // All eight channels are checked against CardValue for this group; group 25 of file 2,
            // channel 1, gives 201.26.
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(v.ChannelValue[c], CardValue(2, uint8_t(c + 1), first + g));
        }
    }
}

TEST(SimCard, DeleteFormatAndFreeSpace) {
    Sim sim;
    ASSERT_TRUE(sim.start({"--card-files", "3"}));
    ASSERT_TRUE(sim.openPort());
    // The middle of the three files is deleted, so the list after it must lack just that one.
    const std::string victim = NameOf(ReadList(sim).Files[1].FileName);

    const QByteArray del = DeleteRequest(1, victim);
    // The additional byte 1 is echoed by the acknowledgement, which also names the deleted file.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, SD_BASE_DATA, 1, del.data(), 17)));
    auto ack = sim.readFrameOf(SD_BASE_DATA);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_EQ(ack->Add, 1);
    EXPECT_EQ(NameOf(RecordOf<TSDDeleteFileResult>(*ack).SDFileName), victim);
    const TListed after = ReadList(sim);
    ASSERT_EQ(after.Files.size(), 2u);
    for (const auto& f : after.Files) EXPECT_NE(NameOf(f.FileName), victim);

    // Deleting it again is refused.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, SD_BASE_DATA, 1, del.data(), 17)));
    // Reusing the same request on a file that is already gone must be refused rather than
    // acknowledged.
    ack = sim.readFrameOf(SD_BASE_DATA);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_REFUSED);

    const QByteArray query = DeleteRequest(1, "");
    // The same 17-byte form with an empty name, sent as a read, asks for the card's total and free
    // bytes.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_BASE_DATA, 1, query.data(), 17)));
    auto space = sim.readFrameOf(SD_BASE_DATA);
    ASSERT_TRUE(space);
    const auto s = RecordOf<TSDGetSpaceResult>(*space);
    // Two files remain, each 520 bytes plus 100 groups of 55 under the default options: 2 × (520 +
    // 5500) = 12040 bytes in use.
    EXPECT_EQ(s.TotleBytes - s.FreeBytes, 2u * (520 + 100 * 55));

    const QByteArray format = DeleteRequest(0, "");
    // A format is a write of type 0 with additional byte 0, and the acknowledgement echoes that 0.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, SD_BASE_DATA, 0, format.data(), 17)));
    ack = sim.readFrameOf(SD_BASE_DATA);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_EQ(ack->Add, 0);
    const TListed empty = ReadList(sim);
    EXPECT_TRUE(empty.Files.empty());
    // An empty card still answers the list, as one reply part with no entries.
    EXPECT_EQ(empty.PartTypes, std::vector<uint8_t>{PACKET_REPLY});
}

TEST(SimCard, DataFaultsOnRequest) {
    Sim sim;
    // refuse@2 lets the first data request through and refuses the second.
    ASSERT_TRUE(sim.start({"--card-files", "1", "--card-fault", "refuse@2"}));
    ASSERT_TRUE(sim.openPort());
    const std::string name = NameOf(ReadList(sim).Files[0].FileName);
    // 550 bytes from offset 520 ask for the first ten 55-byte groups.
    const QByteArray req = DataRequest(name, 520, 550);
    // Sends the same request and returns the next data frame. A failed send is only an EXPECT, so
    // the read still runs and its own ASSERT catches a missing frame.
    auto ask = [&] {
        EXPECT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
        return sim.readFrameOf(SD_GET_FILE_DATA);
    };
    auto f = ask();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Type, PACKET_REPLY);
    f = ask();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Type, PACKET_REFUSED);

    // badlen 1 spoils the next data reply. Byte 1 of each 55-byte group is compared with 55 to see
    // which group names a wrong length.
    ASSERT_TRUE(sim.control(QStringLiteral("card-fault badlen 1")));
    f = ask();
    ASSERT_TRUE(f);
    const auto d = RecordOf<TSDFileRealDataResult>(*f);
    EXPECT_EQ(d.ReadData[1], 55);       // the first group is whole
    EXPECT_NE(d.ReadData[55 + 1], 55);  // the second names another length

    ASSERT_TRUE(sim.control(QStringLiteral("card-fault silent 1")));
    // The silenced request is sent outside ask, and the log wait makes sure the simulator has
    // handled it before the next request goes out.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
    ASSERT_TRUE(sim.waitLog(QStringLiteral("no answer to this data request")));
    f = ask();  // the next one is answered again, and is the first frame to come
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Type, PACKET_REPLY);
}

TEST(SimCard, ARunningRecordingHasItsOlderGroupsOnTheCardAndIsStoredWhenItStops) {
    Sim sim;
    // At 1000 samples a second, a recording already running at start fills the 40-group buffer
    // quickly.
    ASSERT_TRUE(sim.start({"--rate", "1000", "--start-running"}));
    ASSERT_TRUE(sim.openPort());
    // Wait until the memory buffer (2200 / 55 = 40 groups) has overflowed onto the card.
    for (uint32_t index = 0; index < 60;) {
        auto f = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
        ASSERT_TRUE(f);
        // The index is taken from each push in turn, so the loop ends at the first push whose
        // sample index reaches 60.
        index = fDecodeZOR8Group(fGroupFromBytes(f->Payload.constData(), size_t(f->Payload.size())))
                    .SampleIndex;
    }
    // Asks the meter to describe the running recording's card file, which gives its name and how
    // many groups it holds.
    ASSERT_TRUE(sim.read(CMD_CHAR_ZOR8_ADDTO_REAL_DATA, ADDTO_TYPE_SD_FILE_INFO));
    auto described = sim.readFrameOf(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_TRUE(described);
    const auto info = RecordOf<TAddToMeterReturnData>(*described);
    ASSERT_GE(Copy(info.AddToSDFileInfo.FileGroupNumber), 20u);
    const std::string name = NameOf(info.AddToSDFileInfo.FileName);
    // Offset 520 with 9 × 55 bytes reads groups with sample indexes 1..9, which must already be on
    // the card.
    const QByteArray req = DataRequest(name, 520, 9 * 55);
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
    auto df = sim.readFrameOf(SD_GET_FILE_DATA);
    ASSERT_TRUE(df);
    const auto d = RecordOf<TSDFileRealDataResult>(*df);
    ASSERT_EQ(Copy(d.ReadBytes), 9u * 55);
    for (uint32_t g = 0; g < 9; ++g) {
        const TZOR8GroupValues v = fDecodeZOR8Group(
            fGroupFromBytes(reinterpret_cast<const char*>(d.ReadData) + g * 55, 55));
        EXPECT_EQ(Copy(v.SampleIndex), g + 1);
    }

    // After the stop, the one file keeps its name and is at least 520 + 60 × 55 = 3820 bytes long.
    ASSERT_TRUE(sim.control(QStringLiteral("stop")));
    const TListed l = ReadList(sim);
    ASSERT_EQ(l.Files.size(), 1u);
    EXPECT_EQ(NameOf(l.Files[0].FileName), name);
    EXPECT_GE(Copy(l.Files[0].FileSize), int32_t(520 + 60 * 55));
}

// Pushes lost on the line, pushed under another index or sent again: the card keeps every group
// of the running recording under its own index (blank where it lacks one), readable with 0x73
// while the recording runs and before any append, as the program reads back what it lacks.
TEST(SimCard, PushFaultsLeaveTheCardHoldingEveryGroupUnderItsOwnIndex) {
    Sim sim;
    // The file name is fixed so the card reads below can name RUN01 without asking for it.
    ASSERT_TRUE(sim.start({"--rate", "200", "--start-running", "--file-name", "RUN01"}));
    ASSERT_TRUE(sim.openPort());
    std::vector<uint32_t> pushed;
    // Reads one push and records its sample index. It returns false when no push comes, so each
    // ASSERT_TRUE(push()) ends the test.
    const auto push = [&] {
        auto f = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
        if (!f) return false;
        pushed.push_back(
            fDecodeZOR8Group(fGroupFromBytes(f->Payload.constData(), size_t(f->Payload.size())))
                .SampleIndex);
        return true;
    };
    // Far enough in for an index ten back.
    while (pushed.empty() || pushed.back() < 20) ASSERT_TRUE(push());
    // Each control word, how many faults it causes, and the log text to wait for once per fault.
    // Words are sent one after another, and each one's faults are awaited before the next word
    // goes out.
    const struct {
        const char* Word;
        int Faults;
        const char* Logged;
    } words[] = {{"drop-pushes 3", 3, " lost on the line"},
                 {"drop-pushes 2 card", 2, ", and missing from the card"},
                 {"shift-pushes 10 2", 2, " pushed as index "}};
    for (const auto& w : words) {
        ASSERT_TRUE(sim.control(QString::fromLatin1(w.Word)));
        for (int k = 0; k < w.Faults; ++k) ASSERT_TRUE(sim.waitLog(QString::fromLatin1(w.Logged)));
    }
    ASSERT_TRUE(sim.control(QStringLiteral("repeat-pushes 2")));
    EXPECT_TRUE(sim.logSoFar().contains(QStringLiteral("2 pushes sent again")));
    // Group 1 is the sample index, group 3 the note that the group is also missing from the card,
    // and group 4 the index a shifted push was sent under.
    static const QRegularExpression faultRe(
        QStringLiteral("sample (\\d+) (lost on the line(, and missing from the card)?|pushed as "
                       "index (\\d+))"));
    std::set<uint32_t> lost, offCard;
    std::map<uint32_t, uint32_t> shifted;
    // Sorts each logged fault. A shifted one maps old index → new index; otherwise group 3 decides
    // between lost on the line only and lost and missing from the card. "sample 31 pushed as index
    // 21" would give shifted[31] = 21.
    for (auto it = faultRe.globalMatch(sim.logSoFar()); it.hasNext();) {
        const auto m = it.next();
        const uint32_t index = m.captured(1).toUInt();
        if (!m.captured(4).isEmpty())
            shifted[index] = m.captured(4).toUInt();
        else
            (m.captured(3).isEmpty() ? lost : offCard).insert(index);
    }
    ASSERT_EQ(lost.size(), 3u);
    ASSERT_EQ(offCard.size(), 2u);
    ASSERT_EQ(shifted.size(), 2u);
    // The highest sample index touched by any fault.
    const uint32_t last = std::max({*lost.rbegin(), *offCard.rbegin(), shifted.rbegin()->first});
    // Until every one of them has left the memory buffer (2200 / 55 = 40 groups) for the card.
    while (*std::max_element(pushed.begin(), pushed.end()) < last + 41) {
        // Keeps reading until some push is 41 past that index, so every faulted group has left the
        // 40-group buffer. The 10000 cap stops the loop if that never happens.
        ASSERT_TRUE(push());
        ASSERT_LT(pushed.size(), 10000u);
    }
    // What the line carried: every index once but those lost, the shifted ones under their
    // new index, and the last two pushes (before the repeat) twice.
    std::map<uint32_t, int> seen;
    for (uint32_t i : pushed) ++seen[i];
    // A lost group appears only under shifts onto its index. Any other index appears at least once
    // (zero if it was shifted away), plus once per shift onto it. It is "at least" because the
    // repeated pushes add extra copies. If 31 is shifted to 21, index 21 needs at least 2
    // sightings.
    for (uint32_t i = pushed.front(); i <= last; ++i) {
        const bool gone = lost.count(i) || offCard.count(i);
        const int under = int(std::count_if(shifted.begin(), shifted.end(),
                                            [&](const auto& S) { return S.second == i; }));
        EXPECT_GE(seen[i], (gone || shifted.count(i) ? 0 : 1) + under) << i;
        if (gone) EXPECT_EQ(seen[i], under) << i;
    }
    for (uint32_t i = pushed.front(); i <= last; ++i) {
        // Each group is read alone from offset 520 + (i − 1) × 55; sample 25 starts at 1840.
        const QByteArray req = DataRequest("RUN01", int32_t(520 + (i - 1) * 55), 55);
        ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
        auto df = sim.readFrameOf(SD_GET_FILE_DATA);
        ASSERT_TRUE(df);
        const auto d = RecordOf<TSDFileRealDataResult>(*df);
        ASSERT_EQ(Copy(d.ReadBytes), 55u) << i;
        const TZOR8GroupRealData g = fGroupFromBytes(d.ReadData, 55);
        // A group dropped with ", and missing from the card" is left as 55 zero bytes.
        if (offCard.count(i)) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.ReadData), 55),
                      QByteArray(55, '\0'))
                << i;
            continue;
        }
        // Every other group is on the card under its own index, even if it was lost or shifted on
        // the line. Channel 1 follows 20 + 1 + 0.01 × i, which is 21.25 for i = 25.
        EXPECT_EQ(g.GroupDataLength, 55) << i;
        EXPECT_EQ(Copy(g.SampleIndex), i);
        EXPECT_FLOAT_EQ(fDecodeZOR8Group(g).ChannelValue[0], float(20 + 1 + 0.01 * i)) << i;
    }
}

TEST(SimCard, ALateReplyComesJustBeforeTheNextOne) {
    Sim sim;
    // late@1 holds back the reply to the first data request.
    ASSERT_TRUE(sim.start({"--card-files", "1", "--card-fault", "late@1"}));
    ASSERT_TRUE(sim.openPort());
    const std::string name = NameOf(ReadList(sim).Files[0].FileName);
    const QByteArray first = DataRequest(name, 520, 9 * 55);
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, first.data(), 23)));
    // The log line shows the reply is being held, so the second request is sent while the first is
    // still unanswered.
    ASSERT_TRUE(sim.waitLog(QStringLiteral("this data reply comes late")));
    const QByteArray second = DataRequest(name, 520 + 9 * 55, 9 * 55);
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, second.data(), 23)));
    std::vector<int32_t> order;
    for (int k = 0; k < 2; ++k) {
        auto f = sim.readFrameOf(SD_GET_FILE_DATA);
        ASSERT_TRUE(f);
        order.push_back(Copy(RecordOf<TSDFileRealDataResult>(*f).BeginPointer));
    }
    // The held reply comes first, and then the second one: offsets 520 and 520 + 495 = 1015.
    EXPECT_EQ(order, (std::vector<int32_t>{520, 520 + 9 * 55}));
}

TEST(SimCard, AFileOfAnOddGroupLengthIsListedWithItAndItsBytesAreBlank) {
    Sim sim;
    // --card-odd-len 7 gives the second file groups 7 bytes long.
    ASSERT_TRUE(sim.start({"--card-files", "2", "--card-groups", "10", "--card-odd-len", "7"}));
    ASSERT_TRUE(sim.openPort());
    const TListed l = ReadList(sim);
    ASSERT_EQ(l.Files.size(), 2u);
    EXPECT_EQ(l.Files[0].DataNumberPerGroup, 55);
    EXPECT_EQ(l.Files[1].DataNumberPerGroup, 7);
    // 520 + 10 × 7 = 590 bytes.
    EXPECT_EQ(Copy(l.Files[1].FileSize), 520 + 10 * 7);
    const QByteArray req = DataRequest(NameOf(l.Files[1].FileName), 520, 70);
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
    auto f = sim.readFrameOf(SD_GET_FILE_DATA);
    ASSERT_TRUE(f);
    const auto d = RecordOf<TSDFileRealDataResult>(*f);
    ASSERT_EQ(Copy(d.ReadBytes), 70u);
    // All 70 bytes read from the odd file are zero.
    for (uint32_t i = 0; i < 70; ++i) EXPECT_EQ(d.ReadData[i], 0) << i;
}

// The running recording's card file while the host appends it: growing with the recording, or
// keeping what it held when it was described (and the buffer sent is the one described).
class SimAppendCard : public ::testing::TestWithParam<bool> {};

TEST_P(SimAppendCard, TheRunningFileGrowsOrKeepsWhatItHeldWhenDescribed) {
    const bool grows = GetParam();
    Sim sim;
    // The parameter picks --append-card grows or fixed.
    ASSERT_TRUE(sim.start({"--rate", "200", "--start-running", "--start-samples", "100",
                           "--append-card", grows ? "grows" : "fixed"}));
    ASSERT_TRUE(sim.openPort());
    // The description read here fixes FileGroupNumber, BufBeginSampleIndex and BuffGroupNumber,
    // which the later reads are compared with.
    ASSERT_TRUE(sim.read(CMD_CHAR_ZOR8_ADDTO_REAL_DATA, ADDTO_TYPE_SD_FILE_INFO));
    auto described = sim.readFrameOf(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_TRUE(described);
    const TAddToSDFileInfo info = RecordOf<TAddToMeterReturnData>(*described).AddToSDFileInfo;
    const std::string name = NameOf(info.FileName);
    // Live groups go on meanwhile, and the meter's buffer moves on.
    for (uint32_t index = 0; index < info.EndSampleIndex + 60;) {
        // Reads pushes until they reach 60 past the last sample named in the description.
        auto f = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
        ASSERT_TRUE(f);
        index = fDecodeZOR8Group(fGroupFromBytes(f->Payload.constData(), size_t(f->Payload.size())))
                    .SampleIndex;
    }
    ASSERT_TRUE(sim.read(CMD_CHAR_ZOR8_ADDTO_REAL_DATA, ADDTO_TYPE_BUF_DATA));
    auto buffered = sim.readFrameOf(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_TRUE(buffered);
    const TAddToBufData buf = RecordOf<TAddToMeterReturnData>(*buffered).AddToBufData;
    // The sample index of the first group in the buffer read now, to compare with the buffer's
    // start as described.
    const uint32_t firstBuffered =
        fDecodeZOR8Group(fGroupFromBytes(reinterpret_cast<const char*>(buf.BufData), 55))
            .SampleIndex;
    // A read past what was stored at the description.
    const QByteArray req = DataRequest(name, int32_t(520 + info.FileGroupNumber * 55), 9 * 55);
    // Offset 520 + FileGroupNumber × 55 is the first group that was not yet on the card at the
    // description.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_READ, SD_GET_FILE_DATA, 0, req.data(), 23)));
    auto df = sim.readFrameOf(SD_GET_FILE_DATA);
    ASSERT_TRUE(df);
    const auto d = RecordOf<TSDFileRealDataResult>(*df);
    // When the file grows, the buffer has moved past where it started and the read returns all 9
    // groups. When it is fixed, the buffer is still the described one and the read past the
    // described end returns 0 bytes.
    if (grows) {
        EXPECT_GT(firstBuffered, Copy(info.BufBeginSampleIndex));
        EXPECT_EQ(Copy(d.ReadBytes), 9u * 55);
    } else {
        EXPECT_EQ(firstBuffered, Copy(info.BufBeginSampleIndex));
        EXPECT_EQ(Copy(buf.BuffGroupNumber), Copy(info.BuffGroupNumber));
        EXPECT_EQ(Copy(d.ReadBytes), 0u);
    }
    // Once stopped, the whole recording is on the card.
    ASSERT_TRUE(sim.control(QStringLiteral("stop")));
    const TListed l = ReadList(sim);
    ASSERT_EQ(l.Files.size(), 1u);
    // Either way, once stopped, the file holds at least every group up to 60 past the described
    // end.
    EXPECT_GE(Copy(l.Files[0].FileSize), int32_t(520 + (info.EndSampleIndex + 60) * 55));
}

// true runs the grows case and false the fixed case.
INSTANTIATE_TEST_SUITE_P(Card, SimAppendCard, ::testing::Values(true, false));

}  // namespace
