// The firmware update: the kind of a file and its checks before anything is erased (lines,
// overlaps, the size of the meter's flash), the update exchanges with a recording sender and fed
// acknowledgements (repeats of lines that carry no address, late answers), and the window
// offscreen against a meter on a reply channel (update mode, the questions at Exit, the texts in
// three languages).

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtEndian>

#include "../app/shell_testutil.h"
#include "fakemeter_testutil.h"
#include "uFirmwareFile.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uZOR8UpdateChain.h"

using namespace fmtest;
using namespace shelltest;

namespace {

// The port name that the chain, the fake meter and the window all use; the last test closes the
// windows of the meter by this same name.
const QString kMeter = QStringLiteral("/dev/ttyFW0");

// An Intel HEX record with its checksum.
QByteArray HexRecord(uint8_t AType, uint16_t AAddress, const QByteArray& AData) {
    // The record is built as raw bytes: the data count, the 16-bit address high byte first, the
    // record type, then the data. Only after that is it hex-encoded in upper case behind the ':'.
    QByteArray r;
    r.append(char(AData.size()));
    r.append(char(AAddress >> 8));
    r.append(char(AAddress & 0xFF));
    r.append(char(AType));
    r.append(AData);
    // The checksum is the two's complement of the byte sum modulo 256. For type 0 at 0x100 with
    // "ABCD", the bytes 04 01 00 00 41 42 43 44 sum to 271, which wraps to 0x0F, so the record
    // ends in F1. The end record HexRecord(1, 0, {}) sums to 1 and gives ":00000001FF". A sum of 0
    // yields 0x100, which the uint8_t cast turns into 00.
    uint8_t sum = 0;
    for (const char c : r) sum = uint8_t(sum + uint8_t(c));
    r.append(char(uint8_t(0x100 - sum)));
    return ":" + r.toHex().toUpper();
}

// Two sections: 0x8000 with six and then two data bytes, and 0xFFFE with two, closed by "q". That
// makes six lines and ten data bytes, which the first test checks.
const QByteArray kTiTxt = "@8000\n31 40 00 04 B2 40\n80 5A\n@FFFE\n00 80\nq\n";

// One row of the check table: the file content, the kind it is parsed as, and the expected
// outcome.
struct TCheckCase {
    const char* Name;
    TFirmwareKind Kind;
    QByteArray Content;
    int Line;            // of the refusal; -1: accepted
    const char* Reason;  // part of the reason
};

TEST(FirmwareFile, FilesAreCheckedWholeBeforeAnythingIsSent) {
    TLanguageScope english{2};
    // A valid Intel HEX file: an extended linear address record (type 4) with upper address 0, one
    // data record at 0x100 and the end-of-file record, each ended by CRLF.
    const QByteArray hexOk = HexRecord(4, 0, QByteArray(2, 0)) + "\r\n" +
                             HexRecord(0, 0x100, "ABCD") + "\r\n" + HexRecord(1, 0, {}) + "\r\n";
    QByteArray badSum = HexRecord(0, 0x100, "ABCD");
    // Changes the last hex digit of the checksum to a different one ('1' if it was '0', otherwise
    // '0'), so the record breaks only on its checksum.
    badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
    const std::vector<TCheckCase> cases = {
        {"TI-TXT", TFirmwareKind::TiTxt, kTiTxt, -1, ""},
        {"CRLF and trailing blanks", TFirmwareKind::TiTxt, "@8000 \r\n31 40 \r\n\r\nq\r\n", -1, ""},
        {"lone CR", TFirmwareKind::TiTxt, "@8000\r31  40\r\r\rq\r", -1, ""},
        {"tab", TFirmwareKind::TiTxt, "@8000\n31\t40\nq\n", 2, "is not a hex byte"},
        {"cut short", TFirmwareKind::TiTxt, "@8000\n31 40 00 04\n", 0, "without its final \"q\""},
        {"data first", TFirmwareKind::TiTxt, "31 40\n@8000\nq\n", 1, "before the first @address"},
        {"bad byte", TFirmwareKind::TiTxt, "@8000\n31 4G\nq\n", 2, "\"4G\" is not a hex byte"},
        {"bad address", TFirmwareKind::TiTxt, "@80X0\n31\nq\n", 1, "is no address"},
        {"after q", TFirmwareKind::TiTxt, "@8000\n31\nq\n32\n", 4, "after the final"},
        {"no data", TFirmwareKind::TiTxt, "@8000\nq\n", 0, "no data bytes"},
        {"one line", TFirmwareKind::TiTxt, "q\n", 0, "no data bytes"},
        {"empty", TFirmwareKind::TiTxt, "", 0, "the file is empty"},
        {"blank", TFirmwareKind::TiTxt, "\n \r\n", 0, "the file is empty"},
        {"Intel HEX", TFirmwareKind::IntelHex, hexOk, -1, ""},
        {"bad checksum", TFirmwareKind::IntelHex, badSum + "\n" + HexRecord(1, 0, {}), 1,
         "bad checksum"},
        {"no end record", TFirmwareKind::IntelHex, HexRecord(0, 0, "AB") + "\n", 0,
         "no end-of-file record"},
        {"wrong count", TFirmwareKind::IntelHex, ":0300000001FC\n" + HexRecord(1, 0, {}), 1,
         "says 3 data bytes but holds 1"},
        {"no colon", TFirmwareKind::IntelHex, "0000000001FF\n", 1, "starts with ':'"},
        {"binary", TFirmwareKind::Binary, QByteArray(300, 'A'), -1, ""},
        {"empty binary", TFirmwareKind::Binary, "", 0, "the file is empty"},
        // Flash is not written twice without an erase: an address written twice is refused.
        {"TI-TXT sections overlap", TFirmwareKind::TiTxt, "@8000\n01 02 03 04\n@8002\n05\nq\n", 4,
         "the bytes at 0x8002 are written twice, by lines 2 and 4"},
        {"TI-TXT sections touch", TFirmwareKind::TiTxt, "@8000\n01 02\n@8002\n05\nq\n", -1, ""},
        {"TI-TXT address line repeated", TFirmwareKind::TiTxt, "@8000\n01 02\n@8000\n03\nq\n", 4,
         "written twice"},
        {"Intel HEX records overlap", TFirmwareKind::IntelHex,
         HexRecord(0, 0x100, "ABCD") + "\n" + HexRecord(0, 0x103, "EF") + "\n" +
             HexRecord(1, 0, {}),
         2, "the bytes at 0x103 are written twice, by lines 1 and 2"},
        {"Intel HEX in two segments", TFirmwareKind::IntelHex,
         HexRecord(0, 0x100, "ABCD") + "\n" + HexRecord(4, 0, QByteArray("\x00\x01", 2)) + "\n" +
             HexRecord(0, 0x100, "ABCD") + "\n" + HexRecord(1, 0, {}),
         -1, ""},
    };
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFirmwareFile file;
        TFirmwareError error;
        const bool ok = fParseFirmware(c.Content, c.Kind, file, error);
        // On a mismatch the parser's full error text is printed, so the failing case can be read
        // from the log.
        EXPECT_EQ(ok, c.Line < 0) << error.fText().toStdString();
        if (ok) continue;
        EXPECT_EQ(error.Line, c.Line);
        EXPECT_TRUE(error.Reason.contains(QString::fromUtf8(c.Reason)))
            << error.fText().toStdString();
        // A refused file must come back empty, so that no partly read file can reach the chain.
        EXPECT_TRUE(file.fIsEmpty());
    }
    TFirmwareFile file;
    TFirmwareError error;
    ASSERT_TRUE(fParseFirmware(kTiTxt, TFirmwareKind::TiTxt, file, error));
    // Lines keeps every line without its line end, address lines and "q" included, since the chain
    // sends these strings one by one as payloads.
    EXPECT_EQ(file.Lines, (std::vector<QByteArray>{"@8000", "31 40 00 04 B2 40", "80 5A", "@FFFE",
                                                   "00 80", "q"}));
    // DataBytes is 6 + 2 + 2 = 10. In LineAddress, address lines and "q" get -1. The second data
    // line follows six bytes written from 0x8000, so it starts at 0x8006.
    EXPECT_EQ(file.DataBytes, 10);
    // A data line does not carry its address: the file knows it.
    EXPECT_EQ(file.LineAddress, (std::vector<int64_t>{-1, 0x8000, 0x8006, -1, 0xFFFE, -1}));
}

TEST(FirmwareFile, ABinaryImageLargerThanTheMeterFlashIsRefusedWithBothSizes) {
    TLanguageScope english{2};
    const TWorkDirScope dir;
    const QString path = dir.Path("fw.bin");
    // 200 KiB is 204800 bytes and is refused. 128 KiB is 131072 bytes, exactly 256 pages of 512,
    // and is accepted, so a full flash still fits.
    for (const int size : {200 * 1024, 128 * 1024}) {
        SCOPED_TRACE(size);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Pattern(size));
        f.close();
        TFirmwareFile file;
        TFirmwareError error;
        // Format 2 loads the file as binary; the page size 512 and page count 256 are the two
        // numbers the error text repeats.
        const bool ok = fLoadFirmwareFile(path, 2, file, error, 512, 256);
        EXPECT_EQ(ok, size <= 128 * 1024);
        if (ok) continue;
        EXPECT_EQ(error.fText(), QStringLiteral("the image holds 204800 bytes, but the meter's "
                                                "program flash holds 131072 (256 pages of 512 "
                                                "bytes)"));
        EXPECT_TRUE(file.fIsEmpty());
        // Even a refused file keeps the kind it was read as.
        EXPECT_EQ(file.Kind, TFirmwareKind::Binary);
    }
    // A meter that names no flash takes any image.
    TFirmwareFile file;
    TFirmwareError error;
    // The path still holds the last image written, the 128 KiB one. With a page count of 0,
    // fFlashBytes gives 0, and 0 lifts the limit.
    EXPECT_TRUE(fLoadFirmwareFile(path, 2, file, error, 512, 0));
    EXPECT_EQ(fFlashBytes(512, 0), 0);
    // 4096 × 2^20 is 2^32, which a 32-bit int cannot hold, so the size is compared as qint64.
    EXPECT_EQ(fFlashBytes(4096, 1 << 20), qint64(4096) << 20);  // beyond 32 bits
}

TEST(FirmwareFile, LinesLongerThanTheMeterLineBuffersAreRefused) {
    TLanguageScope english{2};
    // N bytes make a TI-TXT data line of 3 N - 1 characters, an Intel HEX record of 2 N + 11.
    auto dataLine = [](int ABytes) { return Pattern(ABytes).toHex(' ').toUpper(); };
    // Every Intel HEX case ends with the end record, so only the record lengths decide the
    // outcome.
    const QByteArray end = "\n" + HexRecord(1, 0, {}) + "\n";
    struct TCase {
        const char* Name;
        TFirmwareKind Kind;
        QByteArray Content;
        int Line;
    };
    const std::vector<TCase> cases = {
        {"998 characters", TFirmwareKind::TiTxt, "@8000\n" + dataLine(333) + "\nq\n", -1},
        {"1001 characters", TFirmwareKind::TiTxt, "@8000\n" + dataLine(334) + "\nq\n", 2},
        {"first line of 99", TFirmwareKind::IntelHex, HexRecord(0, 0, Pattern(44)) + end, -1},
        {"first line of 101", TFirmwareKind::IntelHex, HexRecord(0, 0, Pattern(45)) + end, 1},
        {"later line of 101", TFirmwareKind::IntelHex,
         HexRecord(0, 0, "A") + "\n" + HexRecord(0, 0x10, Pattern(45)) + end, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFirmwareFile file;
        TFirmwareError error;
        const bool ok = fParseFirmware(c.Content, c.Kind, file, error);
        EXPECT_EQ(ok, c.Line < 0) << error.fText().toStdString();
        if (!ok) {
            EXPECT_EQ(error.Line, c.Line);
            // Only the common start of the reason is matched, since the limit it names differs
            // between the two kinds.
            EXPECT_TRUE(error.Reason.contains("the meter takes at most"))
                << error.fText().toStdString();
        }
    }
}

TEST(FirmwareFile, TheKindFollowsTheMeterFormatThenTheNameThenTheContent) {
    // Each 50000-byte content has one zero byte, at index 40959 or at 40960. Without a meter
    // format or a known extension, the first reads as binary and the second as TI-TXT. So only a
    // zero among the first 40960 bytes marks a binary image.
    QByteArray zeroAt40959(50000, 'A'), zeroAt40960(50000, 'A');
    zeroAt40959[40959] = '\0';
    zeroAt40960[40960] = '\0';
    const QByteArray text(100, 'A');
    struct TCase {
        int Format;
        const char* Name;
        QByteArray Head;
        TFirmwareKind Kind;
    };
    // A meter format of 1, 2 or 3 decides alone, even against the extension. Format 0 goes by
    // extension, case-insensitively. An unknown extension, or a format such as 7, falls back to
    // the content: a ':' after leading blanks means Intel HEX, and "@8000" means TI-TXT.
    const std::vector<TCase> cases = {
        {2, "fw.bin", text, TFirmwareKind::Binary},  // no zero byte, still binary
        {2, "fw.txt", text, TFirmwareKind::Binary},
        {1, "fw.bin", zeroAt40959, TFirmwareKind::TiTxt},
        {3, "fw.txt", text, TFirmwareKind::IntelHex},
        {0, "fw.bin", text, TFirmwareKind::Binary},
        {0, "FW.TXT", zeroAt40959, TFirmwareKind::TiTxt},
        {0, "fw.hex", text, TFirmwareKind::IntelHex},
        {0, "fw.img", zeroAt40959, TFirmwareKind::Binary},
        {0, "fw.img", zeroAt40960, TFirmwareKind::TiTxt},
        {0, "fw", "  :00000001FF", TFirmwareKind::IntelHex},
        {7, "fw", "@8000", TFirmwareKind::TiTxt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(fFirmwareKind(c.Format, c.Name, c.Head), c.Kind) << c.Format;
    }
    // '|' separates each description from its pattern. A binary meter is offered only .bin; format
    // 0 offers .txt and then .bin.
    EXPECT_EQ(fFirmwareFilter(2), "Bin files(*.bin)|*.bin");
    EXPECT_EQ(fFirmwareFilter(0), "TI txt files (*.txt)|*.txt|Bin files(*.bin)|*.bin");
}

// ---- The exchanges -----------------------------------------------------------------------------

class UpdateChainTest : public ::testing::Test {
protected:
    // English, so that the result and detail texts below can be compared as English strings.
    TLanguageScope English{2};
    TZOR8UpdateChain Chain;
    TRecordingSender Sender;
    QStringList Details;

    // Every request the chain makes lands in Sender.Sent instead of on a port, and every Detail
    // text is collected for the assertions.
    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Sender.Func());
        QObject::connect(&Chain, &TZOR8UpdateChain::Detail,
                         [this](uint32_t, const QString& AText) { Details << AText; });
    }
    // Sets a TI-TXT file from raw lines without parsing, so the lines need not form a valid file.
    void Lines(std::vector<QByteArray> ALines) {
        TFirmwareFile f;
        f.Kind = TFirmwareKind::TiTxt;
        f.Lines = std::move(ALines);
        Chain.SetFile(std::move(f));
    }
    void Bin(int ASize) {
        TFirmwareFile f;
        f.Kind = TFirmwareKind::Binary;
        f.Bytes = Pattern(ASize);
        Chain.SetFile(std::move(f));
    }
    // Acknowledges the request in flight.
    void Ack() { Chain.Feed(*BlockFrame(PACKET_EXECUTED, Chain.InFlight().CmdChar, {})); }
    // Unlike Lines, this goes through the parser, so the file carries the line addresses that the
    // resend tests rely on.
    void TiTxt(const QByteArray& AContent) {
        TFirmwareFile f;
        TFirmwareError e;
        ASSERT_TRUE(fParseFirmware(AContent, TFirmwareKind::TiTxt, f, e))
            << e.fText().toStdString();
        Chain.SetFile(std::move(f));
    }
    QList<QByteArray> Payloads() const {
        QList<QByteArray> out;
        for (const TChainRequest& r : Sender.Sent) out << r.Payload;
        return out;
    }
    // The first four payload bytes, read little-endian, are the offset of a binary block.
    static uint32_t Offset(const TChainRequest& R) {
        return qFromLittleEndian<uint32_t>(R.Payload.constData());
    }
};

TEST_F(UpdateChainTest, ATextFileGoesLineByLineWithoutAnEndCommand) {
    Lines({"@8000", "31 40", "q"});
    ASSERT_TRUE(Chain.Program());
    // A line goes only after the previous one was acknowledged. Before the i-th Ack exactly i + 1
    // requests are out and Done is i. "q" is sent like any other line, and no end command follows
    // it.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Sender.Sent.size(), size_t(i + 1));
        EXPECT_EQ(Sender.Sent[i].CmdChar, WRITE_FLASH_DATA);
        EXPECT_EQ(Sender.Sent[i].Payload, Chain.File().Lines[size_t(i)]);
        EXPECT_EQ(Chain.Done(), i);
        Ack();
    }
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Chain.Done(), 3);
    EXPECT_EQ(Sender.Sent.size(), 3u);
    EXPECT_TRUE(Details.contains("Write flash data...OK"));
}

TEST_F(UpdateChainTest, ATiTxtDataLineGoesAgainOnlyAfterTheAddressOfItsFirstByte) {
    // Sixty seconds keeps the real timer from firing, so only ElapseTimer makes time pass.
    Chain.FTimeoutMs = 60000;  // time passes when the test says so
    TiTxt(kTiTxt);             // @8000, 31 40 00 04 B2 40, 80 5A, @FFFE, 00 80, q
    ASSERT_TRUE(Chain.Program());
    Ack();
    // The acknowledgement of the first data line is lost. After one more time-out for it, the
    // line goes again after its address.
    Chain.ElapseTimer();
    EXPECT_EQ(Payloads().size(), 2);
    // The first time-out of the data line sent nothing. Only the second one sends the address of
    // its first byte again, as "@8000".
    Chain.ElapseTimer();
    EXPECT_EQ(Payloads(), (QList<QByteArray>{"@8000", "31 40 00 04 B2 40", "@8000"}));
    Ack();
    EXPECT_EQ(Payloads().back(), "31 40 00 04 B2 40");
    // Done stays 1 because only the first "@8000" was counted; the repeated address and data line
    // replace the lost exchange.
    EXPECT_EQ(Chain.Done(), 1);
    Ack();
    // The acknowledgement of the second data line comes late, before the address line went: it
    // is the line's own, and the line does not go again.
    EXPECT_EQ(Payloads().back(), "80 5A");
    // One time-out for "80 5A" passes with nothing resent. The acknowledgement that follows counts
    // for that line, so Done moves to 3 and "@FFFE" goes next.
    Chain.ElapseTimer();
    Ack();
    EXPECT_EQ(Chain.Done(), 3);
    EXPECT_EQ(Payloads().back(), "@FFFE");
    while (Chain.IsRunning() && Sender.Sent.size() < 20) Ack();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // Only the first data line went twice, each time behind "@8000", eight payloads in all.
    EXPECT_EQ(Payloads(), (QList<QByteArray>{"@8000", "31 40 00 04 B2 40", "@8000",
                                             "31 40 00 04 B2 40", "80 5A", "@FFFE", "00 80", "q"}));
    EXPECT_FALSE(Chain.ProgramIncomplete());
}

TEST_F(UpdateChainTest, AnAddressLineOrARecordOrABlockGoesAgainAsItIs) {
    Chain.FTimeoutMs = 60000;
    TiTxt(kTiTxt);
    ASSERT_TRUE(Chain.Program());
    // An address line goes again at its first time-out, unchanged, unlike a data line.
    Chain.ElapseTimer();
    EXPECT_EQ(Payloads(), (QList<QByteArray>{"@8000", "@8000"}));

    // Each part clears the sender and cancels the chain, so the next file starts from an idle
    // chain with no requests recorded.
    Sender.Clear();
    Chain.Cancel();
    TFirmwareFile hex;
    TFirmwareError error;
    ASSERT_TRUE(fParseFirmware(HexRecord(0, 0x100, "ABCD") + "\n" + HexRecord(1, 0, {}),
                               TFirmwareKind::IntelHex, hex, error));
    Chain.SetFile(hex);
    ASSERT_TRUE(Chain.Program());
    Chain.ElapseTimer();
    EXPECT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(Sender.Sent[0].Payload, Sender.Sent[1].Payload);

    Sender.Clear();
    Chain.Cancel();
    Bin(300);
    ASSERT_TRUE(Chain.Program());
    // The acknowledgement of the first block sends the block at offset 256. Its time-out resends
    // that same block with the same offset.
    Ack();
    Chain.ElapseTimer();
    ASSERT_EQ(Sender.Sent.size(), 3u);
    EXPECT_EQ(Sender.Sent[1].Payload, Sender.Sent[2].Payload);
    EXPECT_EQ(Offset(Sender.Sent[2]), 256u);
}

TEST_F(UpdateChainTest, EnteringIsDoneOnlyWhenTheMeterSaysItIsInUpdateMode) {
    ASSERT_TRUE(Chain.Enter());
    // The executed reply carries the meter's run mode. Application mode fails the entering, and
    // Enter can be started again afterwards.
    Chain.Feed(*ValueFrame(PACKET_EXECUTED, ENTER_ONLINE_MODE, METER_RUN_MODE_APP));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_TRUE(Chain.ResultText().contains("stays in")) << Chain.ResultText().toStdString();
    ASSERT_TRUE(Chain.Enter());
    Chain.Feed(*ValueFrame(PACKET_EXECUTED, ENTER_ONLINE_MODE, METER_RUN_MODE_UPDATE));
    EXPECT_EQ(Chain.State(), TChainState::Done);
}

TEST_F(UpdateChainTest, TheProgramIsIncompleteFromAnEraseUntilAProgrammingFinishes) {
    Lines({"@8000", "31 40", "q"});
    ASSERT_TRUE(Chain.Erase(false));
    Chain.Feed(*NewFrame(PACKET_REFUSED, ERASE_FLASH_DATA));
    // ProgramIncomplete follows the meter's flash: it is set by an acknowledged erase and by an
    // unanswered one, and it is left unset by a refused erase. A failed programming keeps it set;
    // only a finished one clears it.
    EXPECT_FALSE(Chain.ProgramIncomplete());  // a refused erase erased nothing
    ASSERT_TRUE(Chain.Erase(false));
    Ack();
    EXPECT_TRUE(Chain.ProgramIncomplete());
    ASSERT_TRUE(Chain.Program());
    Ack();
    Chain.Feed(*NewFrame(PACKET_REFUSED, WRITE_FLASH_DATA));
    EXPECT_TRUE(Chain.ProgramIncomplete());
    ASSERT_TRUE(Chain.Erase(true));
    while (Chain.IsRunning()) Ack();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_FALSE(Chain.ProgramIncomplete());
    // An erase that goes unanswered may have been carried out.
    Chain.FMaxResends = 0;
    Chain.FEraseTimeoutMs = 60000;
    ASSERT_TRUE(Chain.Erase(false));
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_TRUE(Chain.ProgramIncomplete());
}

TEST_F(UpdateChainTest, AOneLineTextFileEndsAfterOneAcknowledgement) {
    Lines({"q"});
    ASSERT_TRUE(Chain.Program());
    Ack();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Sender.Commands(), std::vector<uint8_t>{WRITE_FLASH_DATA});
}

TEST_F(UpdateChainTest, BinaryFilesGoInBlocksOf256AtTheirOffsetsThenTheEnd) {
    // Block counts: 256 bytes make one block plus the end command, 257 make 2 + 1, and 1000 make
    // (1000 + 255) / 256 = 4 blocks + 1. Done counts bytes, not requests.
    for (const int size : {256, 257, 1000}) {
        SCOPED_TRACE(size);
        Sender.Clear();
        Bin(size);
        ASSERT_TRUE(Chain.Program());
        while (Chain.IsRunning()) Ack();
        EXPECT_EQ(Chain.State(), TChainState::Done);
        ASSERT_GE(Sender.Sent.size(), 2u);
        EXPECT_EQ(Sender.Sent.back().CmdChar, WRITE_FLASH_DATA_END);
        QByteArray joined;
        for (size_t i = 0; i + 1 < Sender.Sent.size(); ++i) {
            EXPECT_EQ(Sender.Sent[i].CmdChar, WRITE_BIN_FLASH_DATA);
            EXPECT_EQ(Offset(Sender.Sent[i]), uint32_t(joined.size()));
            EXPECT_LE(Sender.Sent[i].Payload.size(), 4 + 256);
            // The four offset bytes are cut off, so the joined blocks must rebuild the image byte
            // for byte.
            joined += Sender.Sent[i].Payload.mid(4);
        }
        EXPECT_EQ(joined, Chain.File().Bytes);
        EXPECT_EQ(Sender.Sent.size(), size_t((size + 255) / 256 + 1));
        EXPECT_EQ(Chain.Done(), size);
    }
    // 257 bytes: the second block holds one byte.
    Sender.Clear();
    Bin(257);
    Chain.Program();
    Ack();
    EXPECT_EQ(Offset(Sender.Sent[1]), 256u);
    // The second block's payload holds 4 offset bytes plus the single remaining byte.
    EXPECT_EQ(Sender.Sent[1].Payload.size(), 5);
}

TEST_F(UpdateChainTest, AnEmptyFileStartsNothing) {
    Bin(0);
    // Both an erase and a programming refuse an empty file before sending anything.
    EXPECT_FALSE(Chain.Program());
    EXPECT_FALSE(Chain.Erase(true));
    EXPECT_TRUE(Sender.Sent.empty());
}

TEST_F(UpdateChainTest, AutoHoldsForItsRunOnlyAndALaterEraseOnlyErases) {
    Lines({"@8000", "q"});
    ASSERT_TRUE(Chain.Erase(true));
    EXPECT_TRUE(Chain.IsAuto());
    EXPECT_EQ(Sender.Sent[0].CmdChar, ERASE_FLASH_DATA);
    // The erase request carries the longer erase time-out, not FTimeoutMs.
    EXPECT_EQ(Sender.Sent[0].TimeoutMs, Chain.FEraseTimeoutMs);
    while (Chain.IsRunning()) Ack();
    EXPECT_EQ(Sender.Commands(),
              (std::vector<uint8_t>{ERASE_FLASH_DATA, WRITE_FLASH_DATA, WRITE_FLASH_DATA}));
    // The auto flag holds only for the run that Erase(true) started; once that run ends, a plain
    // Erase(false) sends the erase alone.
    EXPECT_FALSE(Chain.IsAuto());
    Sender.Clear();
    ASSERT_TRUE(Chain.Erase(false));
    Ack();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Sender.Commands(), std::vector<uint8_t>{ERASE_FLASH_DATA});
}

TEST_F(UpdateChainTest, ARefusalOrSilenceStopsTheProgrammingWithALine) {
    Lines({"@8000", "31 40", "q"});
    Chain.Erase(true);
    Ack();
    Ack();
    Chain.Feed(*NewFrame(PACKET_REFUSED, WRITE_FLASH_DATA));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Chain.ResultText(), "The meter refused line 2 of 3.");
    // Done counts the one line that was acknowledged, and a failure clears the auto flag as a
    // finished run does.
    EXPECT_EQ(Chain.Done(), 1);
    EXPECT_FALSE(Chain.IsAuto());

    // A real 5 ms timer with two resends, so the test waits up to two seconds for Finished instead
    // of stepping the timer.
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 2;
    Sender.Clear();
    ASSERT_TRUE(Chain.Program());
    QSignalSpy ended(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(ended.wait(2000));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Sender.Sent.size(), 3u);  // sent, then twice again
    EXPECT_EQ(Chain.ResultText(), "The meter did not answer line 1 of 3 (sent 3 times).");
    // The exit request is available without a chain; the window sends it when update mode is left.
    EXPECT_EQ(TZOR8UpdateChain::fExitRequest().CmdChar, EXIT_ONLINE_MODE);
}

// ---- The window --------------------------------------------------------------------------------

class UpdateFormTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. Fake takes Channel, so Channel
    // comes first. Form comes last, so it is destroyed before the fake and the channel it sends
    // through.
    TWorkDirScope Dir;
    TFakePrompter Prompter;
    // Installs the fake prompter, which answers the file choice and the question boxes and records
    // each question in Asked.
    TPrompterScope PrompterScope{&Prompter};
    TLanguageScope English{2};
    TReplyChannel Channel;
    TFakeMeter Fake{Channel, kMeter};
    std::unique_ptr<TFormZOR8OnlineUpdate> Form;
    QStringList Prompts;

    // With AFlashPages 0 the meter names no flash size, so any image passes the size check.
    void Open(int AAppFileFormat, int AFlashPages = 0) {
        TMeterControl mc = DefaultMeterControl();
        mc.CommID = kMeter;
        mc.MeterOriginalInfo.AppFileFormat = uint8_t(AAppFileFormat);
        mc.MeterOriginalInfo.BytesPerFlashPage = 512;
        mc.MeterOriginalInfo.FlashPageNumber = AFlashPages;
        Form = std::make_unique<TFormZOR8OnlineUpdate>(nullptr, mc, &Channel);
        Form->pSetSendFunc(Fake.Sender(Form.get()));
        Form->pSetTimeouts(50, 1, 50);
        Form->FOnShowPrompt = [this](const QString& AText) { Prompts << AText; };
        // Starts entering update mode, which is why Fake.Sent holds ENTER_ONLINE_MODE right after
        // Open.
        Form->pSetMeterControl();
        ASSERT_TRUE(Idle());
    }
    bool Idle() {
        // Polls for up to five seconds until the chain stops running.
        return WaitFor([&] { return !Form->Chain()->IsRunning(); }, 5000);
    }
    // The QFile closes when it goes out of scope at the return, so the content is on disk before
    // the path is used.
    QString Write(const QString& AName, const QByteArray& AContent) {
        QFile f(Dir.Path(AName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return Dir.Path(AName);
    }
};

TEST_F(UpdateFormTest, ABinaryFileIsSentAsBinaryAndTheMeterLeavesUpdateModeAtClose) {
    Open(2);
    EXPECT_EQ(Prompts, QStringList{"Online update operation..."});
    ASSERT_EQ(Fake.Sent.size(), 1u);
    EXPECT_EQ(Fake.Sent[0].CmdChar, ENTER_ONLINE_MODE);
    // AUTO stays disabled until a file has been loaded.
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    // Meter format 2 makes this binary even without a zero byte.
    const QByteArray image(600, 'Z');  // no zero byte anywhere
    Prompter.FileAnswer = Write("fw.bin", image);
    Form->BtnOpenFile()->click();
    EXPECT_TRUE(Form->DetailText().contains("Loading bin file \"" + Prompter.FileAnswer + "\"..."));
    EXPECT_TRUE(Form->DetailText().contains("Load 600 bytes."));
    EXPECT_TRUE(Form->BtnAuto()->isEnabled());
    // Programming alone stays off until an erase has been done.
    EXPECT_FALSE(Form->BtnProgR()->isEnabled());
    Form->BtnAuto()->click();
    EXPECT_FALSE(Form->BtnOpenFile()->isEnabled());
    EXPECT_TRUE(Form->BtnExit()->isEnabled());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Form->Chain()->State(), TChainState::Done);
    QByteArray joined;
    for (const TChainRequest& r : Fake.Of(WRITE_BIN_FLASH_DATA)) joined += r.Payload.mid(4);
    EXPECT_EQ(joined, image);
    EXPECT_EQ(Fake.Of(WRITE_FLASH_DATA_END).size(), 1u);
    // The progress bar counts bytes for a binary image.
    EXPECT_EQ(Form->ProgressBar()->value(), 600);
    EXPECT_TRUE(Form->DetailText().contains("Write bin flash data...OK"));
    EXPECT_FALSE(Form->BtnOpenFile()->isEnabled());  // the file stays for this dialog
    EXPECT_TRUE(Form->BtnErase()->isEnabled());
    Form->BtnExit()->click();
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
    EXPECT_TRUE(Prompter.Asked.isEmpty());  // nothing to ask once done
}

TEST_F(UpdateFormTest, AFileThatFailsItsCheckIsRefusedAndNothingIsErased) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", "@8000\n31 40 00 04\n");  // cut short
    Form->BtnOpenFile()->click();
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnErase()->isEnabled());
    EXPECT_TRUE(Form->StatusText().contains("fw.txt is not sent"));
    EXPECT_TRUE(Form->DetailText().contains("without its final \"q\" line"));
    // Calling the slots directly gets past the disabled buttons, and still nothing is erased.
    Form->OnBtnAutoClick();
    Form->OnBtnEraseClick();
    EXPECT_TRUE(Fake.Of(ERASE_FLASH_DATA).empty());
    // An empty file starts nothing either.
    Prompter.FileAnswer = Write("empty.txt", {});
    Form->BtnOpenFile()->click();
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    EXPECT_TRUE(Form->StatusText().contains("the file is empty"))
        << Form->StatusText().toStdString();
}

TEST_F(UpdateFormTest, ARefusalInTheMiddleStopsCleanlyAndExitStillWorks) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    EXPECT_TRUE(
        Form->DetailText().contains("Loading TI TXT file \"" + Prompter.FileAnswer + "\"..."));
    Fake.RefuseAt = 3;  // enter, erase, line 1, then line 2 is refused
    Form->BtnAuto()->click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Form->Chain()->State(), TChainState::Failed);
    // "1 of 6" is Done out of the six lines. The text adds that the meter has no complete program
    // and names AUTO as the way out.
    EXPECT_EQ(Form->StatusText(),
              "The programming stopped at 1 of 6: The meter refused line 2 of 6. The meter has no "
              "complete program: it must be erased and programmed again (AUTO does both).");
    EXPECT_TRUE(Form->DetailText().contains("The meter refused line 2 of 6."));
    EXPECT_TRUE(Form->BtnExit()->isEnabled());
    // AUTO is offered again for a fresh erase and programming, while programming alone stays off.
    EXPECT_TRUE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnProgR()->isEnabled());
    EXPECT_FALSE(Form->Chain()->IsAuto());
    // Leaving update mode now leaves the meter without a program: Exit asks.
    Form->BtnExit()->click();
    ASSERT_EQ(Prompter.Asked.size(), 1);
    EXPECT_TRUE(Prompter.Asked[0].contains("The meter has no complete program"));
    // With the prompter's answer left as it is, the exit request goes out once.
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
}

TEST_F(UpdateFormTest, ExitAsksWhileAnEraseIsNotFollowedByAFinishedProgramming) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    Form->BtnErase()->click();
    ASSERT_TRUE(Idle());
    // The question at Exit is answered no.
    Prompter.Answer = false;
    Form->BtnExit()->click();
    ASSERT_EQ(Prompter.Asked.size(), 1);
    EXPECT_EQ(Prompter.Asked[0],
              "Online update|The meter has no complete program: it was erased and its programming "
              "did not finish. Leave update mode anyway?");
    // An offscreen window may never be shown, so it passes as not closed when it is either still
    // visible or has result 0.
    EXPECT_TRUE(Form->isVisible() || Form->result() == 0);
    EXPECT_TRUE(Fake.Of(EXIT_ONLINE_MODE).empty());
    // Programming alone, without a second erase, finishes the program and clears the question.
    Form->BtnProgR()->click();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Form->Chain()->State(), TChainState::Done);
    Form->BtnExit()->click();
    EXPECT_EQ(Prompter.Asked.size(), 1);  // a finished programming leaves nothing to ask
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
}

TEST_F(UpdateFormTest, WithoutUpdateModeOnlyExitIsOffered) {
    struct TCase {
        const char* Name;
        int RefuseAt;
        uint8_t Mode;
        const char* Why;
    };
    const std::vector<TCase> cases = {
        {"refused", 0, METER_RUN_MODE_UPDATE, "The meter refused entering update mode."},
        {"stays in the application", -1, METER_RUN_MODE_APP, "stays in"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fake lives across the cases while Open replaces the window, so its record is cleared
        // first.
        Fake.Sent.clear();
        // RefuseAt 0 refuses the enter request itself, and -1 refuses nothing. EnterMode is the
        // run mode the fake reports on entering.
        Fake.RefuseAt = c.RefuseAt;
        Fake.EnterMode = c.Mode;
        Open(1);
        EXPECT_FALSE(Form->IsInUpdateMode());
        EXPECT_TRUE(Form->StatusText().startsWith("The meter did not enter update mode: "))
            << Form->StatusText().toStdString();
        EXPECT_TRUE(Form->StatusText().contains(c.Why)) << Form->StatusText().toStdString();
        EXPECT_TRUE(Form->StatusText().endsWith("Only Exit is possible."));
        EXPECT_FALSE(Form->BtnOpenFile()->isEnabled());
        // A file loaded all the same opens nothing that would erase or write.
        ASSERT_TRUE(Form->pLoadFile(Write("fw.txt", kTiTxt)));
        for (QPushButton* b : {Form->BtnAuto(), Form->BtnErase(), Form->BtnProgR()})
            EXPECT_FALSE(b->isEnabled());
        Form->OnBtnAutoClick();
        Form->OnBtnEraseClick();
        Form->OnBtnProgRClick();
        // Only the enter request went out; none of the three slots sent anything.
        EXPECT_EQ(Fake.Sent.size(), 1u);  // entering only
        EXPECT_TRUE(Form->BtnExit()->isEnabled());
        Form->BtnExit()->click();
        EXPECT_TRUE(Prompter.Asked.isEmpty());
    }
}

TEST_F(UpdateFormTest, ABinaryFileLargerThanTheFlashIsRefusedBeforeAnyErase) {
    // 256 pages of 512 bytes give the 131072 bytes the status text names.
    Open(2, 256);
    Prompter.FileAnswer = Write("fw.bin", Pattern(200 * 1024));
    Form->BtnOpenFile()->click();
    EXPECT_EQ(Form->StatusText(),
              "The file fw.bin is not sent: the image holds 204800 bytes, but the meter's program "
              "flash holds 131072 (256 pages of 512 bytes).");
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnErase()->isEnabled());
    Form->OnBtnAutoClick();
    Form->OnBtnEraseClick();
    EXPECT_TRUE(Fake.Of(ERASE_FLASH_DATA).empty());
}

TEST_F(UpdateFormTest, FailuresAreToldInTheLanguageOfTheInterface) {
    struct TCase {
        int Language;
        const char* Status;
        const char* Question;
    };
    const std::vector<TCase> cases = {
        {1,
         "编程在1/6处中止:仪表拒绝了第2行(共6行). "
         "仪表没有完整的程序:须重新擦除并写入(AUTO两者都做).",
         "仪表没有完整的程序"},
        {3,
         "La programmation s'est arrêtée à 1 sur 6: L'appareil a refusé la ligne 2 sur 6. "
         "L'appareil n'a pas de programme complet: il faut l'effacer et le programmer de nouveau "
         "(AUTO fait les deux).",
         "L'appareil n'a pas de programme complet"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        // Overrides the fixture's English for this case only.
        TLanguageScope language{c.Language};
        Fake.Sent.clear();
        Prompter.Asked.clear();
        Open(1);
        Prompter.FileAnswer = Write("fw.txt", kTiTxt);
        Form->BtnOpenFile()->click();
        Fake.RefuseAt = 3;
        Form->BtnAuto()->click();
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(c.Status));
        Form->BtnExit()->click();
        ASSERT_EQ(Prompter.Asked.size(), 1);
        EXPECT_TRUE(Prompter.Asked[0].contains(QString::fromUtf8(c.Question)))
            << Prompter.Asked[0].toStdString();
        // Cleared, so the next case's requests are not refused.
        Fake.RefuseAt = -1;
    }
}

TEST_F(UpdateFormTest, ExitWhileProgrammingAsksFirst) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    Form->BtnErase()->click();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Form->BtnProgR()->isEnabled());
    // The fake holds its answers, so the programming keeps running while Exit is pressed.
    Fake.Hold = true;
    Form->BtnProgR()->click();
    Prompter.Answer = false;
    // Answered no: the chain keeps running and no exit request goes out.
    Form->BtnExit()->click();
    EXPECT_EQ(Prompter.Asked.size(), 1);
    EXPECT_TRUE(Form->Chain()->IsRunning());
    EXPECT_TRUE(Fake.Of(EXIT_ONLINE_MODE).empty());
    Prompter.Answer = true;
    Form->reject();  // Esc or the close box asks the same
    EXPECT_EQ(Prompter.Asked.size(), 2);
    // Answered yes: the running chain is cancelled and the exit request goes out once.
    EXPECT_EQ(Form->Chain()->State(), TChainState::Cancelled);
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
}

TEST_F(UpdateFormTest, AMeterThatGoesClosesTheWindowWithItsReason) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    Fake.Hold = true;
    Form->BtnAuto()->click();
    // Closing the windows of this meter with a reason cancels the chain, asks nothing and sends no
    // exit request.
    TMeterDialog::pCloseDialogsOf(kMeter, "The meter was disconnected.");
    EXPECT_EQ(Form->Chain()->State(), TChainState::Cancelled);
    EXPECT_TRUE(Prompter.Asked.isEmpty());  // no box from inside the unplug
    EXPECT_TRUE(Fake.Of(EXIT_ONLINE_MODE).empty());
    // What the main window tells once the window has closed.
    EXPECT_EQ(Form->fClosingNotice(),
              "The online update window was closed: The meter was disconnected. The meter's "
              "program may be incomplete: connect the meter again, open the online update and "
              "write the program again with AUTO.");
}

}  // namespace
