// The firmware file and the update exchanges: the kind of a file and its checks before anything
// is erased (lines, overlaps, the size of the meter's flash), the update exchanges with a
// recording sender and fed acknowledgements (repeats of lines that carry no address, late
// answers).

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include "../protocol/dispatch_testutil.h"
#include "firmware_testutil.h"
#include "scope_testutil.h"
#include "uFirmwareFile.h"
#include "uZOR8UpdateChain.h"

using namespace dtest;
using namespace fwtest;
using namespace testscope;

namespace {

// One file content and the parse it should get: Line -1 means the file must be accepted. Otherwise
// it is the line the error must name, with 0 used for faults of the file as a whole, as the
// "empty", "cut short", "no data" and "no end record" cases show. Reason is matched with contains,
// so a fragment of the message is enough.
struct TCheckCase {
    const char* Name;
    TFirmwareKind Kind;
    QByteArray Content;
    int Line;            // of the refusal; -1: accepted
    const char* Reason;  // part of the reason
};

// Each case goes through fParseFirmware. A refusal must name the expected line, carry the reason
// fragment and leave the file empty, so a refused file holds nothing that could be sent. kTiTxt is
// then parsed again to check what an accepted file keeps.
TEST(FirmwareFile, FilesAreCheckedWholeBeforeAnythingIsSent) {
    TLanguageScope english{2};
    // An extended-address record (type 4) with two zero bytes, four data bytes at 0x100 and the
    // end-of-file record (type 1), each ended by CRLF.
    const QByteArray hexOk = HexRecord(4, 0, QByteArray(2, 0)) + "\r\n" +
                             HexRecord(0, 0x100, "ABCD") + "\r\n" + HexRecord(1, 0, {}) + "\r\n";
    QByteArray badSum = HexRecord(0, 0x100, "ABCD");
    // Changing the last checksum digit to '1' if it was '0', and to '0' otherwise, always leaves a
    // digit that differs from the one HexRecord wrote.
    badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
    // Line breaks may be LF, CRLF or a lone CR, but a tab between bytes is refused. Sections that
    // only touch, 0x8000–0x8001 then 0x8002, pass; a repeated byte is refused at the later data
    // line, and the message names both lines. In "two segments" the type-4 record puts the second
    // 0x100 record in another 64 KiB segment, so no byte is written twice.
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
        // A data record of no bytes programs nothing: it overlaps nothing.
        {"Intel HEX empty record inside another", TFirmwareKind::IntelHex,
         HexRecord(0, 0x100, "ABCD") + "\n" + HexRecord(0, 0x101, {}) + "\n" + HexRecord(1, 0, {}),
         -1, ""},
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
        // Streaming the error text means a failed expectation shows why the parser refused or
        // accepted the file.
        EXPECT_EQ(ok, c.Line < 0) << error.fText().toStdString();
        if (ok) continue;
        EXPECT_EQ(error.Line, c.Line);
        EXPECT_TRUE(error.Reason.contains(QString::fromUtf8(c.Reason)))
            << error.fText().toStdString();
        EXPECT_TRUE(file.fIsEmpty());
    }
    TFirmwareFile file;
    TFirmwareError error;
    ASSERT_TRUE(fParseFirmware(kTiTxt, TFirmwareKind::TiTxt, file, error));
    EXPECT_EQ(file.Lines, (std::vector<QByteArray>{"@8000", "31 40 00 04 B2 40", "80 5A", "@FFFE",
                                                   "00 80", "q"}));
    // The three data lines hold 6 + 2 + 2 = 10 bytes. Address and "q" lines get -1. "80 5A" gets
    // no address line of its own and follows on from 0x8000 + 6 = 0x8006.
    EXPECT_EQ(file.DataBytes, 10);
    // A data line does not carry its address: the file knows it.
    EXPECT_EQ(file.LineAddress, (std::vector<int64_t>{-1, 0x8000, 0x8006, -1, 0xFFFE, -1}));
}

// The flash size is the page size times the page count: 512 × 256 = 131072 bytes.
TEST(FirmwareFile, ABinaryImageLargerThanTheMeterFlashIsRefusedWithBothSizes) {
    TLanguageScope english{2};
    const TWorkDirScope dir;
    const QString path = dir.Path("fw.bin");
    // 204800 bytes is over the flash and is refused. 131072 is exactly the flash and is accepted,
    // so only an image larger than the flash is refused. The 128 KiB file left by the last pass is
    // the one reloaded below.
    for (const int size : {200 * 1024, 128 * 1024}) {
        SCOPED_TRACE(size);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncate makes the second pass replace the 200 KiB image rather than write over its
        // start.
        f.write(Pattern(size));
        f.close();
        TFirmwareFile file;
        TFirmwareError error;
        const bool ok = fLoadFirmwareFile(path, 2, file, error, 512, 256);
        EXPECT_EQ(ok, size <= 128 * 1024);
        if (ok) continue;
        EXPECT_EQ(error.fText(), QStringLiteral("the image holds 204800 bytes, but the meter's "
                                                "program flash holds 131072 (256 pages of 512 "
                                                "bytes)"));
        EXPECT_TRUE(file.fIsEmpty());
        // The kind is known even when the size check refuses the image.
        EXPECT_EQ(file.Kind, TFirmwareKind::Binary);
    }
    // A meter that names no flash takes any image.
    TFirmwareFile file;
    TFirmwareError error;
    // With a page count of 0 there is no flash size to compare against, so the 131072-byte file
    // loads.
    EXPECT_TRUE(fLoadFirmwareFile(path, 2, file, error, 512, 0));
    EXPECT_EQ(fFlashBytes(512, 0), 0);
    // 4096 × 2^20 = 2^32 = 4294967296, one more than the largest 32-bit unsigned value, so the
    // product must be computed as qint64.
    EXPECT_EQ(fFlashBytes(4096, 1 << 20), qint64(4096) << 20);  // beyond 32 bits
}

TEST(FirmwareFile, LinesLongerThanTheMeterLineBuffersAreRefused) {
    TLanguageScope english{2};
    // N bytes make a TI-TXT data line of 3 N - 1 characters, an Intel HEX record of 2 N + 11.
    auto dataLine = [](int ABytes) { return Pattern(ABytes).toHex(' ').toUpper(); };
    // The end-of-file record, so each Intel HEX case is otherwise complete and only the length
    // decides.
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
            EXPECT_TRUE(error.Reason.contains("the meter takes at most"))
                << error.fText().toStdString();
        }
    }
}

// In these cases a nonzero format picks the kind whatever the name and content (1, 2 and 3 give
// TI-TXT, binary and Intel HEX), except 7, which falls through to the content. Format 0 goes by
// the extension, in any letter case. With an unknown extension it goes by the content: a leading
// ':' after blanks means Intel HEX, '@' means TI-TXT, and a zero byte means binary.
TEST(FirmwareFile, TheKindFollowsTheMeterFormatThenTheNameThenTheContent) {
    // A zero byte at index 40959 makes ".img" binary, while one at index 40960 does not, so only
    // the bytes before index 40960 are searched for a zero.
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
    // Each filter is pairs of a description and a pattern, joined by '|'. Format 2 offers only the
    // bin pair, and format 0 offers the TI txt pair before it.
    EXPECT_EQ(fFirmwareFilter(2), "Bin files(*.bin)|*.bin");
    EXPECT_EQ(fFirmwareFilter(0), "TI txt files (*.txt)|*.txt|Bin files(*.bin)|*.bin");
}

// ---- The exchanges -----------------------------------------------------------------------------

class UpdateChainTest : public ::testing::Test {
protected:
    TLanguageScope English{2};
    TZOR8UpdateChain Chain;
    TRecordingSender Sender;
    // Every Detail text the chain emits, in order, so a test can tell whether and when a message
    // such as "Write flash data...OK" was given.
    QStringList Details;

    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Sender.Func());
        QObject::connect(&Chain, &TZOR8UpdateChain::Detail,
                         [this](uint32_t, const QString& AText) { Details << AText; });
    }
    // Loads the lines as given, without going through fParseFirmware, so the chain gets exactly
    // these strings as payloads.
    void Lines(std::vector<QByteArray> ALines) {
        TFirmwareFile f;
        f.Kind = TFirmwareKind::TiTxt;
        f.Lines = std::move(ALines);
        Chain.SetFile(std::move(f));
    }
    // A binary file of ASize Pattern bytes. A size of 0 gives the empty file that must start
    // nothing.
    void Bin(int ASize) {
        TFirmwareFile f;
        f.Kind = TFirmwareKind::Binary;
        f.Bytes = Pattern(ASize);
        Chain.SetFile(std::move(f));
    }
    // Acknowledges the request in flight.
    void Ack() { Chain.Feed(*BlockFrame(PACKET_EXECUTED, Chain.InFlight().CmdChar, {})); }
    // After a failed run that sent a command twice, a run's first request waits out the life of
    // that command's answers: the time passes.
    void PassLife() {
        // Ends a quiet-link wait if one is running, and does nothing otherwise, so it is harmless
        // before any run.
        if (Chain.IsDraining()) Chain.ElapseTimer();
    }
    // Acknowledges every request and lets every wait for a quiet link pass, until the run ends.
    void RunToEnd() {
        // Each round either ends a quiet wait or answers the request in flight. The loop ends only
        // when the chain stops running, and no request is ever refused here.
        while (Chain.IsRunning()) {
            if (Chain.IsDraining())
                Chain.ElapseTimer();
            else
                Ack();
        }
    }
    // Unlike Lines, this parses the content, so the file also carries its line addresses and byte
    // count.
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
    // A binary block's payload starts with its offset as four little-endian bytes, followed by up
    // to 256 data bytes.
    static uint32_t Offset(const TChainRequest& R) {
        return qFromLittleEndian<uint32_t>(R.Payload.constData());
    }
};

TEST_F(UpdateChainTest, ATextFileGoesLineByLineWithoutAnEndCommand) {
    Lines({"@8000", "31 40", "q"});
    ASSERT_TRUE(Chain.Program());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Sender.Sent.size(), size_t(i + 1));
        EXPECT_EQ(Sender.Sent[i].CmdChar, WRITE_FLASH_DATA);
        EXPECT_EQ(Sender.Sent[i].Payload, Chain.File().Lines[size_t(i)]);
        // Done counts the lines acknowledged so far, so it equals i before the i-th Ack.
        EXPECT_EQ(Chain.Done(), i);
        Ack();
    }
    // Done only once the link stayed quiet for a whole wait after the last answer.
    EXPECT_TRUE(Chain.IsConfirming());
    EXPECT_FALSE(Details.contains("Write flash data...OK"));
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Chain.Done(), 3);
    // Confirming sends nothing: the run ends with the three lines of the file, "q" among them.
    EXPECT_EQ(Sender.Sent.size(), 3u);
    EXPECT_TRUE(Details.contains("Write flash data...OK"));
}

// An answer that does not come in time may still come, and would be taken for the next one's:
// no line, record, block or erase is sent again, whatever it carries.
TEST_F(UpdateChainTest, NothingOfTheProgrammingIsSentAgainAfterAnAnswerDidNotCome) {
    Chain.FTimeoutMs = 60000;  // time passes when the test says so
    Chain.FEraseTimeoutMs = 60000;
    TFirmwareFile hex;
    TFirmwareError error;
    ASSERT_TRUE(fParseFirmware(HexRecord(0, 0x100, "ABCD") + "\n" + HexRecord(1, 0, {}),
                               TFirmwareKind::IntelHex, hex, error));
    // For kTiTxt, the first request is the address line and the second the first data line. A
    // 300-byte image goes as a 256-byte block, a 44-byte block and then the end command, so 2
    // answers leave the end command unanswered.
    const struct {
        const char* Name;
        std::function<void()> Load;
        int Acks;  // answered before the one that does not come
        bool Erase;
    } cases[] = {
        {"address line", [&] { TiTxt(kTiTxt); }, 0, false},
        {"data line", [&] { TiTxt(kTiTxt); }, 1, false},
        {"record", [&] { Chain.SetFile(hex); }, 0, false},
        {"block", [&] { Bin(300); }, 1, false},
        {"end of a binary write", [&] { Bin(300); }, 2, false},
        {"erase", [&] { Bin(300); }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sender.Clear();
        c.Load();
        // Erase(false) only erases, so in the erase case the unanswered request is the erase
        // itself.
        ASSERT_TRUE(c.Erase ? Chain.Erase(false) : Chain.Program());
        PassLife();
        for (int i = 0; i < c.Acks; ++i) Ack();
        // One elapsed wait ends the run: the unanswered request went exactly once, Acks + 1
        // requests in all.
        Chain.ElapseTimer();
        EXPECT_EQ(Chain.State(), TChainState::Failed);
        EXPECT_EQ(Chain.EndCause(), TChainEnd::NotRepeated);
        EXPECT_EQ(Sender.Sent.size(), size_t(c.Acks + 1));
        // The program counts as incomplete in every case, the unanswered erase included, since it
        // may have been carried out.
        EXPECT_TRUE(Chain.ProgramIncomplete());
        // Its answer, late, is counted; but after a run that sent a command twice one more may
        // come, and the next run waits out its life.
        Ack();
        EXPECT_FALSE(Chain.IsRunning());
        // The expected owed count is 1 for the cases with an acknowledged request before the
        // silent one, and 0 where the first request went unanswered.
        EXPECT_EQ(Chain.OwedAnswers(Sender.Sent.back().CmdChar), c.Acks > 0 ? 1 : 0);
    }
}

TEST_F(UpdateChainTest, EnteringIsDoneOnlyWhenTheMeterSaysItIsInUpdateMode) {
    ASSERT_TRUE(Chain.Enter());
    // An executed answer alone does not finish entering: the mode value it carries decides, and
    // the application mode fails the run.
    Chain.Feed(*ValueFrame(PACKET_EXECUTED, ENTER_ONLINE_MODE, METER_RUN_MODE_APP));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_TRUE(Chain.ResultText().contains("stays in")) << Chain.ResultText().toStdString();
    ASSERT_TRUE(Chain.Enter());
    Chain.Feed(*ValueFrame(PACKET_EXECUTED, ENTER_ONLINE_MODE, METER_RUN_MODE_UPDATE));
    Chain.ElapseTimer();  // the quiet wait
    EXPECT_EQ(Chain.State(), TChainState::Done);
}

// The flags are followed across runs of one chain, so each step starts from what the previous one
// left.
TEST_F(UpdateChainTest, TheProgramIsIncompleteFromAnEraseUntilAProgrammingFinishes) {
    Lines({"@8000", "31 40", "32 41", "q"});
    ASSERT_TRUE(Chain.Erase(false));
    Chain.Feed(*NewFrame(PACKET_REFUSED, ERASE_FLASH_DATA));
    EXPECT_FALSE(Chain.ProgramIncomplete());  // a refused erase erased nothing
    ASSERT_TRUE(Chain.Erase(false));
    RunToEnd();
    EXPECT_TRUE(Chain.ProgramIncomplete());
    EXPECT_TRUE(Chain.ProgramKnownIncomplete());  // erased, and nothing written since
    ASSERT_TRUE(Chain.Program());
    Ack();
    // The address line and "31 40" went out; the refusal names line "31 40", so "32 41" is known
    // not to have been programmed.
    Chain.Feed(*NewFrame(PACKET_REFUSED, WRITE_FLASH_DATA));
    EXPECT_TRUE(Chain.ProgramIncomplete());
    EXPECT_TRUE(Chain.ProgramKnownIncomplete());  // "32 41" never went
    EXPECT_EQ(Chain.Outcome(), TZOR8UpdateChain::TOutcome::NotDone);
    // A refusal of the last line that programs bytes: an earlier answer may have been taken for
    // it (a doubled one), and the refusal be another line's, one that programs nothing.
    ASSERT_TRUE(Chain.Program());
    PassLife();
    Ack();
    Ack();
    Chain.Feed(*NewFrame(PACKET_REFUSED, WRITE_FLASH_DATA));
    EXPECT_TRUE(Chain.ProgramIncomplete());
    EXPECT_FALSE(Chain.ProgramKnownIncomplete());
    EXPECT_EQ(Chain.Outcome(), TZOR8UpdateChain::TOutcome::NotKnown);
    // Erase(true) erases and then programs the whole file in one run, so its success clears both
    // flags.
    ASSERT_TRUE(Chain.Erase(true));
    RunToEnd();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_FALSE(Chain.ProgramKnownIncomplete());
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
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Sender.Commands(), std::vector<uint8_t>{WRITE_FLASH_DATA});
}

// The offsets follow one another, so joining the data parts must rebuild the file exactly. The
// count is one request per started 256-byte block plus the end: 256 → 2, 257 → 3, 1000 → 4 + 1 =
// 5. For a binary file, Done counts bytes, not requests.
TEST_F(UpdateChainTest, BinaryFilesGoInBlocksOf256AtTheirOffsetsThenTheEnd) {
    for (const int size : {256, 257, 1000}) {
        SCOPED_TRACE(size);
        Sender.Clear();
        Bin(size);
        ASSERT_TRUE(Chain.Program());
        RunToEnd();
        EXPECT_EQ(Chain.State(), TChainState::Done);
        ASSERT_GE(Sender.Sent.size(), 2u);
        EXPECT_EQ(Sender.Sent.back().CmdChar, WRITE_FLASH_DATA_END);
        QByteArray joined;
        for (size_t i = 0; i + 1 < Sender.Sent.size(); ++i) {
            EXPECT_EQ(Sender.Sent[i].CmdChar, WRITE_BIN_FLASH_DATA);
            EXPECT_EQ(Offset(Sender.Sent[i]), uint32_t(joined.size()));
            EXPECT_LE(Sender.Sent[i].Payload.size(), 4 + 256);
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
    // 4 offset bytes + 1 data byte = 5.
    EXPECT_EQ(Sender.Sent[1].Payload.size(), 5);
}

TEST_F(UpdateChainTest, AnEmptyFileStartsNothing) {
    Bin(0);
    EXPECT_FALSE(Chain.Program());
    // Neither starting a programming nor an erase that would program goes ahead with an empty
    // file.
    EXPECT_FALSE(Chain.Erase(true));
    EXPECT_TRUE(Sender.Sent.empty());
}

TEST_F(UpdateChainTest, AutoHoldsForItsRunOnlyAndALaterEraseOnlyErases) {
    Lines({"@8000", "q"});
    ASSERT_TRUE(Chain.Erase(true));
    EXPECT_TRUE(Chain.IsAuto());
    EXPECT_EQ(Sender.Sent[0].CmdChar, ERASE_FLASH_DATA);
    // The erase request carries the longer erase time-out instead of FTimeoutMs.
    EXPECT_EQ(Sender.Sent[0].TimeoutMs, Chain.FEraseTimeoutMs);
    RunToEnd();
    EXPECT_EQ(Sender.Commands(),
              (std::vector<uint8_t>{ERASE_FLASH_DATA, WRITE_FLASH_DATA, WRITE_FLASH_DATA}));
    EXPECT_FALSE(Chain.IsAuto());
    Sender.Clear();
    ASSERT_TRUE(Chain.Erase(false));
    RunToEnd();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Sender.Commands(), std::vector<uint8_t>{ERASE_FLASH_DATA});
}

TEST_F(UpdateChainTest, ARefusalOrSilenceStopsTheProgrammingWithALine) {
    Lines({"@8000", "31 40", "q"});
    Chain.Erase(true);
    Ack();
    // After the erase is acknowledged, the chain waits for a quiet link before the first line, and
    // the elapsed wait sends "@8000".
    ASSERT_TRUE(Chain.IsDraining());  // the first line goes once the link is quiet
    Chain.ElapseTimer();
    Ack();
    Chain.Feed(*NewFrame(PACKET_REFUSED, WRITE_FLASH_DATA));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Chain.ResultText(), "The meter refused line 2 of 3.");
    EXPECT_EQ(Chain.Done(), 1);
    // A failed auto run clears IsAuto as well.
    EXPECT_FALSE(Chain.IsAuto());

    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 2;
    Sender.Clear();
    ASSERT_TRUE(Chain.Program());
    PassLife();
    // wait runs for up to 2000 ms of real time until Finished is emitted, letting the 5 ms
    // time-out pass without ElapseTimer.
    QSignalSpy ended(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(ended.wait(2000));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Sender.Sent.size(), 1u);  // never again, whatever the resends allow
    EXPECT_EQ(Chain.ResultText(),
              "The meter did not answer line 1 of 3 in time; an answer that came later could not "
              "be told from the next one's, so nothing more is sent.");
    // fExitRequest is static, so the request that leaves update mode can be built without a
    // running chain.
    EXPECT_EQ(TZOR8UpdateChain::fExitRequest().CmdChar, EXIT_ONLINE_MODE);
}

}  // namespace
