#pragma once
// The run files stored on a meter's SD card as the PC reads them: the file list, the plan of the
// data requests, the head of a downloaded file and the decoding of its data replies. Pure
// functions over the wire records; the exchange itself is uZOR8DownLoadChain.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "uCsvDef.h"
#include "uMeterControl.h"
#include "uSDFileDef.h"

struct TCmdHandleData;

// One listed file of the card (the download dialog's record).
struct TFileListData {
    QString FileName;     // the name on the card, decoded; the key of the file everywhere
    QByteArray RawName;   // the 15 bytes of the name as the meter sent them
    QString FileNameStr;  // the list text: name + "(" + groups + ")"
    uint8_t DataNumberPerGroup = 0;  // bytes of one group
    int32_t FileSize = 0;            // bytes of the file on the card, head included
    int32_t RecordNumber = 0;        // groups in the file
    int32_t RecordCount = 0;         // groups decoded so far
    int32_t CurrentReadIndex = 0;    // next group to ask for
    int32_t CurrentReadNum = 0;      // groups asked for in the pending request
    int32_t ListIndex = 0;           // its place in the card's list (the part's first + i)
};

// Groups of a file of AFileSize bytes: (size - 520) / group length; 0 when the size does not
// exceed a head or a group cannot even hold its own head (length below 10).
int32_t fSDFileRecordNumber(int32_t AFileSize, uint8_t AGroupLength);
// A group length that a group record can hold: its 10-byte head and at most nine items.
bool fSDGroupLengthUsable(uint8_t AGroupLength);
// The file holds bytes after its head that cannot be cut into groups of its length: it can
// never be read whole.
bool fSDFileUnreadable(const TFileListData& AFile);

// The listed run files (flag 0) of one list part, in order, each with its place in the card's
// list; the entry count is clamped to what the payload carries.
std::vector<TFileListData> fParseSDFileList(const uint8_t* APayload, size_t ALength);

// One reading of the card's file list, gathered piece by piece and checked against the counts the
// pieces carry: TotleFiles names how many entries the list holds, and each piece places its
// entries from BeginFileIndex on. The list is whole once every place below TotleFiles came. A
// piece that contradicts what came before (another total, another entry at a place, a name at two
// places, a place beyond the total) spoils the reading: pieces of two different lists met, and
// only a new reading can tell which is the card's. A meter whose pieces carry no counts (total 0
// with entries) is taken in the order of arrival, and its list cannot be checked.
//
// A run file whose name breaks the rules of the names the meter makes (fSDNameKeepsTheRules) was
// damaged on its way: it is held back, its place stays open, and a new reading brings it sound.
// The same bytes at its place in two readings are the card's own name, and it is taken.
class TSDListGather {
public:
    void Clear();
    // Takes one piece; the run files it lists for the first time are appended to ANew, each with
    // its place in the card's list. False when the piece spoils the reading (nothing taken).
    bool Take(const uint8_t* APayload, size_t ALength, std::vector<TFileListData>& ANew);

    bool fSpoiled() const { return FSpoiled; }
    bool fHasCounts() const { return !FNoCounts; }
    // Every entry of the list came, and nothing contradicted it.
    bool fWhole() const;
    // Entries (run files or not) the list holds by its count, and those that came.
    int Total() const { return FTotal; }
    int Arrived() const { return int(FEntries.size()); }
    // Entries held back for a damaged name, not yet come sound or twice the same.
    int HeldBack() const { return int(FSuspect.size() + FSuspectNames.size()); }

private:
    struct TEntry {
        QByteArray RawName;
        int32_t FileSize = 0;
        uint8_t Length = 0;
        uint8_t Flag = 0;
        bool operator==(const TEntry&) const = default;
    };
    bool pSpoil() {
        FSpoiled = true;
        return false;
    }
    // The entry at APlace (-1: a list without places) is held back for its name.
    bool fHeldBack(int APlace, const TSDFileNameListData& AEntry);

    int FTotal = -1;  // not known before the first piece
    bool FNoCounts = false;
    bool FSpoiled = false;
    std::map<int, TEntry> FEntries;  // by place
    // The 15 bytes of the names held back: by place, and of a list without places.
    std::map<int, QByteArray> FSuspect;
    std::set<QByteArray> FSuspectNames;
};

// The 15-byte name of a card file, zero padded.
QByteArray fSDRawName(const char (&AName)[15]);
bool fSameSDName(const QByteArray& ARawName, const char (&AName)[15]);

// One data request: ReadBytes bytes from BeginPointer, Groups groups.
struct TSDReadPlan {
    int32_t BeginPointer = 0;
    uint32_t ReadBytes = 0;
    int32_t Groups = 0;  // 0: nothing left to read (or a group length of 0)
};
// The request for the groups from AReadIndex on of a file of AGroups groups of AGroupLength bytes:
// as many whole groups as fit 512 bytes, never past the last group.
TSDReadPlan fPlanSDRead(uint8_t AGroupLength, int32_t AGroups, int32_t AReadIndex);

// A data reply (0x73) answers the read of file ARawName at ABeginPointer: its name and offset, from
// the first bytes of its frame.
bool fSDDataReplyOf(const TCmdHandleData& AData, const QByteArray& ARawName, int32_t ABeginPointer);

QByteArray fSDHeadRequest(const QByteArray& ARawName);
QByteArray fSDDataRequest(const QByteArray& ARawName, const TSDReadPlan& APlan);
// The 17-byte request of 0x70: type 1 and the name for a deletion, type 0 and no name to format.
QByteArray fSDDeleteRequest(uint8_t AFileType, const QByteArray& ARawName);

// The head of a downloaded file, from the head on the card and the meter's sensor type table;
// state FileState_UPLOAD's predecessor FileState_NO_SAVE, no rows yet.
TZOR8CSVFileHead fMakeDownloadedHead(const QString& AName, const TSDFileHeadData& AHead,
                                     const TMeterControl& AMeter);

// A name as the meter makes them: not empty, NUL bytes only after its end, no control byte and
// none that a card's file name cannot hold (\ / : * ? " < > |), text of the meter's code page.
// A name that breaks this was damaged on its way (the list carries no checksum).
bool fSDNameKeepsTheRules(const char (&AName)[15]);

// What a head must be for its list entry: its group length the entry's, its first and last sample
// index as far apart as it counts groups, its end no earlier than its start. Empty when it is so,
// else what is not (for a red line).
QString fSDHeadFault(const TSDFileHeadData& AHead, const TFileListData& AFile);

// The groups of a reply against their places in the file: group p (from 0) holds the sample index
// ABeginIndex + p, and none is earlier than the group before it. ARows are the reply's groups from
// place AFirstPlace on; ATimeBefore the time of the group before them (none for the first of the
// file).
struct TSDRowsFault {
    int Row = -1;                   // the first row that breaks this; -1: none does
    bool ToTheGroupBefore = false;  // only against the group before the reply
    QString Why;                    // for a red line
};
TSDRowsFault fCheckSDRows(const std::vector<TZOR8csvRunData>& ARows, uint32_t ABeginIndex,
                          int32_t AFirstPlace, std::optional<int64_t> ATimeBefore);

// One decoded data reply.
struct TSDDecodeResult {
    int32_t Groups = 0;  // groups decoded (also when a later group failed)
    bool Ok = false;     // every group asked for was decoded
    // The meter delivered fewer bytes than asked: the file ends there on its card.
    bool CardEnds = false;
    QString Error;  // what failed, for a red line
};
// Decodes the AExpected groups of a data reply of a file with AGroupLength-byte groups into rows
// in the units the head shows (channel c from the base unit of its sensor type to that type's
// default unit in the meter's table; the ambient temperature as a thermocouple). A reply shorter
// than asked gives every whole group it carries.
TSDDecodeResult fDecodeSDFileData(const TSDFileRealDataResult& AReply, size_t APayloadLength,
                                  uint8_t AGroupLength, int32_t AExpected,
                                  const TZOR8CSVFileHead& AHead, const TSensorTypeSumData& ATypes,
                                  std::vector<TZOR8csvRunData>& ARows);
