// A simulated ZOR-8 meter on a pseudo-terminal: prints the port path as its first line on stdout,
// then answers the meter protocol on that port and takes control words on stdin.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "uSimCard.h"
#include "uSimMeter.h"
#include "uSimOptions.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Cap on the bytes queued for the host. FOnSend checks it before appending, so the queue can go
// past it by at most one frame. Once it is past the cap, every further frame is dropped until the
// host reads enough to bring the queue back under it.
constexpr size_t kMaxPending = 1 << 20;

// Printed to stdout by --help, after which the program exits with status 0 without opening a
// pseudo-terminal.
const char kUsage[] =
    "Usage: zor8-sim [options]\n"
    "A simulated ZOR-8 meter (model 30) on a pseudo-terminal. The first line on stdout is the\n"
    "port path to open; log lines go to stderr; control words are read from stdin.\n"
    "\n"
    "Meter:\n"
    "  --fw X.Y.Z         firmware version (default 3.0.0; below 3.0.0 the program skips the\n"
    "                     parameter sets)\n"
    "  --ext 0|1          extended functions, trigger and recording settings (default 1)\n"
    "  --channels N       measuring channels, 1..8 (default 8)\n"
    "  --org NAME         organisation name (default ZOR8-SIM)\n"
    "  --sn SERIAL        serial number, at most 10 bytes (default SIM0000001)\n"
    "  --password TEXT    access password (default 807162)\n"
    "  --tz SECONDS       time-zone bias, local = UTC - bias (default -28800, UTC+8)\n"
    "  --run-mode N       run mode reported by ALIVE: 0 init, 1 update, 2 application (default 2)\n"
    "  --model N          model code in the state record, 0..255 (default 30)\n"
    "  --app-format N     firmware file format of the identity block: 1 TI-TXT, 2 binary,\n"
    "                     3 Intel HEX, 0 none named (default 1)\n"
    "  --cal-bytes N      size of the calibration block, 1..2000 (default 372)\n"
    "  --flash-pages N    program flash pages of 512 bytes in the identity block (default 512)\n"
    "  --cal-sets N       sensor parameter sets held at launch, 0..20 (default 1)\n"
    "  --cal-take N       a parameter-set write (0xAA) takes at most N of the sets it carries,\n"
    "                     1..20; its acknowledgement names those taken (default 20)\n"
    "  --lib-room N       a library write (0xA8) keeps at most the first N models it carries,\n"
    "                     0..100; its acknowledgement carries the library kept (default 100)\n"
    "  --state FILE       start from the meter state in FILE (every block as bytes, laid\n"
    "                     over what the other options describe; the format is in README.md)\n"
    "Acquisition:\n"
    "  --rate N           live samples per second, up to 1000 (default 10)\n"
    "  --start-time T     the meter clock reads T (Unix seconds) at launch (default: PC clock)\n"
    "  --start-running    start a recording on the meter at launch\n"
    "  --start-samples N  that recording has run N samples already (buffer and card)\n"
    "  --samples N        stop each recording after N samples (default: never)\n"
    "  --file-name NAME   name every recording NAME (at most 14 bytes), as a meter whose card\n"
    "                     was formatted reuses its names\n"
    "  --signal demo|formula\n"
    "                     what the samples carry (default demo: settling heat flux on channels\n"
    "                     1-4, warming thermocouples on 5-8; formula: see below)\n"
    "  --seed N           seed of the demo signals' noise and phases (default 1)\n"
    "Faults:\n"
    "  --silent           answer nothing and send nothing\n"
    "  --silent-after-update\n"
    "                     fall silent once ALIVE has told that the meter is back in its\n"
    "                     application (after update mode)\n"
    "  --refuse           refuse every request (packet type 0x13)\n"
    "  --chunk N          write frames in pieces of N bytes, pausing between pieces\n"
    "  --chunk-pause MS   the pause between pieces (default 2)\n"
    "  --bad-length +1|-1 every length field sent is one too large or too small\n"
    "  --card-fault KIND@N  the N-th file data request (0x73, from 1) is refused (refuse),\n"
    "                     not answered (silent), has a group of the wrong length (badlen) or\n"
    "                     is answered late, after the answer to the next request (late)\n"
    "  --set-fault KIND@N the N-th configuration set (from 1) is refused (refuse), not\n"
    "                     answered (silent), or stored with its answer lost (lost) or sent\n"
    "                     --late-ms later (late)\n"
    "Card:\n"
    "  --card-files K     stored run files on the card (default 0)\n"
    "  --card-groups G    sample groups per stored file (default 100)\n"
    "  --card-group-len L bytes per group, 15..55 in steps of 5 (default: from the channels)\n"
    "  --card-at 0|1      item 0 of each group is the ambient temperature (default 1)\n"
    "  --card-list-part N file entries per list part (default 10)\n"
    "  --card-odd-len L   the last stored file names the group length L (1..255), which no\n"
    "                     group can have\n"
    "  --card-listed-size BYTES  the last stored file's list entry gives this size (its data\n"
    "                     ends where the file really does)\n"
    "  --card-head-groups N  the last stored file's head counts N groups\n"
    "  --card-list-twice N  the N-th part of the file list (from 1) is sent twice\n"
    "  --append-card grows|fixed  while the host appends a running recording, its card file\n"
    "                     grows with it (default), or keeps what it held when described\n"
    "  --twice HEX        send every reply to command HEX (as 86) twice\n"
    "  --strict           hold the answer to every write a while (--strict-delay MS, default\n"
    "                     30) and log each write that comes before the previous answer went\n"
    "                     out (\"strict: write ... arrived before ... was acknowledged\")\n"
    "  --update-fault KIND@N  the N-th erase or write command of the update mode (from 1) is\n"
    "                     refused (refuse), not answered (silent), carried out with its\n"
    "                     answer lost (lost), answered late (late) or answered twice (double)\n"
    "  --cal-fault KIND@N the same for the N-th calibration write (step 0x68, block 0x65,\n"
    "                     password 0x2B)\n"
    "  --late-ms MS       how late a late answer goes (default 1000)\n"
    "  --enter-fault KIND entering update mode is refused (refuse), not answered (silent) or\n"
    "                     acknowledged while the meter stays in its application (stay)\n"
    "  --bare-ack HEX     every acknowledgement of command HEX (as 2B) carries no payload\n"
    "  --link-faults SEED[:RATE[:WAITMS]]  every request is lost, answered late (0.5 to 3\n"
    "                     waits of WAITMS, default 500), answered twice, left with its answer\n"
    "                     lost or refused, as drawn from SEED at RATE % (default: drawn, 2\n"
    "                     to 10), in bursts; each request and answer is logged (\"link #N\")\n"
    "Other:\n"
    "  --quiet            no log lines\n"
    "  --help             this text\n"
    "\n"
    "Control words on stdin, one per line:\n"
    "  start | stop                  start or stop a recording on the meter\n"
    "  push-state                    push the current state (0x2A)\n"
    "  push-gps                      push the GPS position (0x53)\n"
    "  push-config [A2|A5|A6|A7|AB]  push one configuration block, or all five\n"
    "  push-alive 0|1|2              push ALIVE with a new run mode\n"
    "  silent on|off | refuse on|off | badlen +1|-1|off | chunk N\n"
    "  card-fault refuse|silent|badlen|late N [COUNT]  fault for the N-th file data request from\n"
    "                                now and the COUNT - 1 after it\n"
    "  card-damage list|head|data N BYTE [XOR [COUNT]]  byte BYTE of the payload of the N-th\n"
    "                                list part, head or file data reply from now (and of the\n"
    "                                COUNT - 1 after it) goes out XORed with XOR (default 0xFF)\n"
    "  set-fault refuse|silent|lost|late N [COUNT]  the same for the N-th configuration set\n"
    "                                from now\n"
    "  send-late                     send every late answer held now at once\n"
    "  update-fault refuse|silent|lost|late|double N [COUNT]  fault for the N-th erase or\n"
    "                                write command of the update mode from now and the\n"
    "                                COUNT - 1 after it, in place of those set before\n"
    "  cal-fault refuse|silent|lost|late|double N [COUNT]  the same for the N-th calibration\n"
    "                                write\n"
    "  update-fault-add ..., cal-fault-add ...  the same, beside the faults set before\n"
    "  enter-fault refuse|silent|stay|off  how the next entering of update mode goes\n"
    "  late-ms MS                    how late a late answer goes\n"
    "  link-faults on|off|SEED[:RATE[:WAITMS]]  the seeded link faults of --link-faults: on\n"
    "                                again from the start of the seed, off, or on anew\n"
    "  drop-pushes N [card] [from I] the next N live sample pushes (from index I) are lost on\n"
    "                                the line; the card keeps their groups (with card: it lacks\n"
    "                                them too)\n"
    "  shift-pushes D [N] [from I]   the next N pushes (1) above index D (and from I) carry\n"
    "                                their index less D\n"
    "  samples N                     end each recording after N samples from now on (0: never)\n"
    "  repeat-pushes N               the last N pushes go again at once, as they went (or\n"
    "                                right after the N-th of the recording)\n"
    "  dump-image PATH               write the programmed firmware image to PATH\n"
    "  dump-state PATH               write every block the meter holds to PATH, in the\n"
    "                                form --state reads\n"
    "  load-state PATH               hold the state in PATH (read as --state reads it, over\n"
    "                                the options' state) in place of the present one; the\n"
    "                                host hears of it after push-alive 2\n"
    "  hangup                        close the port and exit\n"
    "  quit                          exit\n"
    "\n"
    "Live sample n (from 1 in each recording) carries a value for the ambient temperature\n"
    "(code 0) and each switched-on channel c, in the base unit of the channel's sensor type;\n"
    "with --signal formula that value is 20 + c + 0.01 * n (float). The same options and seed\n"
    "give the same values. A sample's time stamp is the recording's start\n"
    "+ floor((n - 1) / rate).\n";

// Set from --quiet only after all options are parsed, so option errors are still printed. Those
// errors go through fprintf rather than Log in any case.
bool gQuiet = false;

// Every log line, including the meter's own through FOnLog, goes to stderr with a fixed prefix, so
// stdout carries nothing but the port path.
void Log(const std::string& AText) {
    if (!gQuiet) std::fprintf(stderr, "zor8-sim: %s\n", AText.c_str());
}

// Strict decimal parse into AValue, which is left untouched on failure. The empty check is needed
// because strtol on "" sets end to the start of the string and would pass as 0. A trailing
// character ("12x"), an overflow (errno) or a value outside ALow..AHigh is rejected; for example
// "9" fails the 1..8 range of --channels.
bool ParseLong(const std::string& AText, long ALow, long AHigh, long& AValue) {
    if (AText.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(AText.c_str(), &end, 10);
    if (errno || *end || v < ALow || v > AHigh) return false;
    AValue = v;
    return true;
}

// The trailing %c is what rejects extra text. "3.0.0" matches three fields and gives {3,0,0}.
// "3.0.0a" matches four and "3.0" matches two, and both are refused. Each part must fit a byte.
bool ParseVersion(const std::string& AText, uint8_t (&AVersion)[3]) {
    unsigned a = 0, b = 0, c = 0;
    char tail = 0;
    if (std::sscanf(AText.c_str(), "%u.%u.%u%c", &a, &b, &c, &tail) != 3 || a > 255 || b > 255 ||
        c > 255)
        return false;
    AVersion[0] = static_cast<uint8_t>(a);
    AVersion[1] = static_cast<uint8_t>(b);
    AVersion[2] = static_cast<uint8_t>(c);
    return true;
}

// Returns an error text, empty when the options are good.
std::string ParseOptions(int argc, char** argv, TSimOptions& O, bool& AHelp) {
    // Options are read in order, so a later one overrides an earlier one. --help only sets a flag,
    // so any bad option after it still returns an error, and main reports that error instead of
    // printing the help.
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::optional<std::string> inl;
        // Only arguments starting with "--" may carry "=value". The name is cut at the first '=',
        // so "--org=A=B" gives the name --org and the value "A=B".
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inl = name.substr(eq + 1);
            name.resize(eq);
        }
        // Takes the inline value if there is one; otherwise it consumes the next argument by
        // advancing i. It returns false only at the end of argv. The next argument is taken even
        // if it looks like an option, so "--org --quiet" names the organisation "--quiet".
        auto value = [&](std::string& AOut) {
            if (inl) {
                AOut = *inl;
                return true;
            }
            if (i + 1 >= argc) return false;
            AOut = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        // The error names the option without its inline value.
        auto bad = [&] { return "bad value for " + name; };
        if (name == "--help" || name == "-h") {
            AHelp = true;
        } else if (name == "--start-running") {
            O.StartRunning = true;
        } else if (name == "--silent") {
            O.Silent = true;
        } else if (name == "--silent-after-update") {
            O.SilentAfterUpdate = true;
        } else if (name == "--refuse") {
            O.Refuse = true;
        } else if (name == "--quiet") {
            O.Quiet = true;
        } else if (name == "--strict") {
            O.Strict = true;
        } else if (name == "--strict-delay") {
            if (!value(v) || !ParseLong(v, 1, 10000, n)) return bad();
            O.Strict = true;
            O.StrictDelayMs = static_cast<int>(n);
        } else if (name == "--rate") {
            // Fractional rates such as 0.5 are allowed. !(r > 0.0) also rejects NaN, and the empty
            // check is needed for the same reason as in ParseLong.
            char* end = nullptr;
            if (!value(v)) return bad();
            const double r = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(r > 0.0) || r > 1000.0) return bad();
            O.Rate = r;
        } else if (name == "--fw") {
            if (!value(v) || !ParseVersion(v, O.SoftVersion)) return bad();
        } else if (name == "--ext") {
            if (!value(v) || !ParseLong(v, 0, 1, n)) return bad();
            O.ExtFunction = static_cast<uint8_t>(n);
        } else if (name == "--channels") {
            if (!value(v) || !ParseLong(v, 1, 8, n)) return bad();
            O.Channels = static_cast<uint8_t>(n);
        } else if (name == "--org") {
            // Organisation, serial number and password are taken verbatim, with no length or
            // content check here; an empty value is accepted.
            if (!value(O.OrgName)) return bad();
        } else if (name == "--sn") {
            if (!value(O.SerialNumber)) return bad();
        } else if (name == "--password") {
            if (!value(O.Password)) return bad();
        } else if (name == "--tz") {
            // The bias may be at most one day either way; the default -28800 is UTC+8 under the
            // rule that local time is UTC minus the bias.
            if (!value(v) || !ParseLong(v, -86400, 86400, n)) return bad();
            O.TimeZoneBias = static_cast<int32_t>(n);
        } else if (name == "--run-mode") {
            if (!value(v) || !ParseLong(v, 0, 2, n)) return bad();
            O.RunMode = static_cast<uint8_t>(n);
        } else if (name == "--model") {
            if (!value(v) || !ParseLong(v, 0, 255, n)) return bad();
            O.StateModel = static_cast<uint8_t>(n);
        } else if (name == "--app-format") {
            if (!value(v) || !ParseLong(v, 0, 255, n)) return bad();
            O.AppFileFormat = static_cast<int>(n);
        } else if (name == "--cal-bytes") {
            if (!value(v) || !ParseLong(v, 1, 2000, n)) return bad();
            O.CalibrationBytes = static_cast<int>(n);
        } else if (name == "--cal-sets") {
            if (!value(v) || !ParseLong(v, 0, 20, n)) return bad();
            O.CalParamSets = static_cast<int>(n);
        } else if (name == "--cal-take") {
            if (!value(v) || !ParseLong(v, 1, 20, n)) return bad();
            O.CalParamTake = static_cast<int>(n);
        } else if (name == "--lib-room") {
            if (!value(v) || !ParseLong(v, 0, 100, n)) return bad();
            O.LibRoom = static_cast<int>(n);
        } else if (name == "--update-fault") {
            // KIND@N: the N-th erase or write command is refused, left unanswered, or its answer
            // is lost or late.
            if (!value(v) || !fParseSimFaultOption(v, false, O.UpdateFault, O.UpdateFaultNth, true))
                return bad();
        } else if (name == "--cal-fault") {
            // Parsed exactly as --update-fault, into the calibration fault fields.
            if (!value(v) || !fParseSimFaultOption(v, false, O.CalFault, O.CalFaultNth, true))
                return bad();
        } else if (name == "--late-ms") {
            if (!value(v) || !ParseLong(v, 1, 600000, n)) return bad();
            O.LateMs = static_cast<int>(n);
        } else if (name == "--link-faults") {
            // SEED[:RATE[:WAITMS]]: every request meets a fate drawn from the seed.
            if (!value(v) || !fParseLinkFaultSpec(v, O.LinkSeed, O.LinkRatePercent, O.LinkWaitMs))
                return bad();
            O.LinkFaults = true;
        } else if (name == "--enter-fault") {
            if (!value(v) || !fParseEnterFault(v, O.EnterFault)) return bad();
        } else if (name == "--flash-pages") {
            // Any non-negative count up to the largest int32 is taken; the value is not tied to
            // the calibration size or any other option.
            if (!value(v) || !ParseLong(v, 0, 0x7FFFFFFFL, n)) return bad();
            O.FlashPages = static_cast<int32_t>(n);
        } else if (name == "--bare-ack") {
            // Base 16, so "2B", "2b" and "0x2B" all give 43. The empty check stops "" from passing
            // as 0.
            char* end = nullptr;
            if (!value(v) || v.empty()) return bad();
            const long c = std::strtol(v.c_str(), &end, 16);
            if (*end || c < 0 || c > 255) return bad();
            O.BareAckCmd = static_cast<int>(c);
        } else if (name == "--twice") {
            char* end = nullptr;
            if (!value(v) || v.empty()) return bad();
            const long c = std::strtol(v.c_str(), &end, 16);
            if (*end || c < 0 || c > 255) return bad();
            O.TwiceCmd = static_cast<int>(c);
        } else if (name == "--start-time") {
            // Unix seconds within the signed 32-bit range; without this option the meter clock
            // starts from the PC clock.
            if (!value(v) || !ParseLong(v, 0, 0x7FFFFFFFL, n)) return bad();
            O.StartTime = n;
        } else if (name == "--file-name") {
            // The limit counts bytes, not characters, and an empty name is refused.
            if (!value(O.FileName) || O.FileName.empty() || O.FileName.size() > 14) return bad();
        } else if (name == "--start-samples") {
            if (!value(v) || !ParseLong(v, 0, 10000000L, n)) return bad();
            O.StartSamples = static_cast<uint32_t>(n);
        } else if (name == "--samples") {
            // 0 is accepted and stored as is; the meter decides what a limit of 0 means.
            if (!value(v) || !ParseLong(v, 0, 0x7FFFFFFFL, n)) return bad();
            O.MaxSamples = static_cast<uint32_t>(n);
        } else if (name == "--signal") {
            // Only the two spellings are taken; any other value is an error.
            if (!value(v) || (v != "demo" && v != "formula")) return bad();
            O.Signal.Kind = v == "demo" ? TSimSignalKind::Demo : TSimSignalKind::Formula;
        } else if (name == "--seed") {
            if (!value(v) || !ParseLong(v, 0, 0x7FFFFFFFL, n)) return bad();
            O.Signal.Seed = static_cast<uint32_t>(n);
        } else if (name == "--chunk") {
            // A chunk of 0 means whole writes: the main loop then writes the entire queue at once
            // and applies no pause.
            if (!value(v) || !ParseLong(v, 0, 65536, n)) return bad();
            O.Chunk = static_cast<int>(n);
        } else if (name == "--chunk-pause") {
            if (!value(v) || !ParseLong(v, 0, 1000, n)) return bad();
            O.ChunkPauseMs = static_cast<int>(n);
        } else if (name == "--bad-length") {
            // "1" and "+1" both mean one too large.
            if (!value(v) || (v != "+1" && v != "1" && v != "-1")) return bad();
            O.BadLength = v == "-1" ? -1 : 1;
        } else if (name == "--card-files") {
            if (!value(v) || !ParseLong(v, 0, 500, n)) return bad();
            O.Card.Files = static_cast<int>(n);
        } else if (name == "--card-groups") {
            if (!value(v) || !ParseLong(v, 0, 50000000L, n)) return bad();
            O.Card.Groups = static_cast<uint32_t>(n);
        } else if (name == "--card-group-len") {
            // The step check leaves exactly 15, 20, 25, ..., 55; for example 32 passes the range
            // but gives (32-10)%5 = 2 and is refused.
            if (!value(v) || !ParseLong(v, 15, 55, n) || (n - 10) % 5 != 0) return bad();
            O.Card.GroupLength = static_cast<int>(n);
        } else if (name == "--card-at") {
            if (!value(v) || !ParseLong(v, 0, 1, n)) return bad();
            O.Card.WithAT = n == 1;
        } else if (name == "--card-list-part") {
            // At least one entry per list part, so the list can always be split.
            if (!value(v) || !ParseLong(v, 1, 512, n)) return bad();
            O.Card.ListPart = static_cast<int>(n);
        } else if (name == "--card-odd-len") {
            if (!value(v) || !ParseLong(v, 1, 255, n)) return bad();
            O.Card.OddLength = static_cast<int>(n);
        } else if (name == "--card-listed-size") {
            if (!value(v) || !ParseLong(v, 0, 0x7FFFFFFFL, n)) return bad();
            O.Card.ListedSize = n;
        } else if (name == "--card-head-groups") {
            if (!value(v) || !ParseLong(v, 0, 0x7FFFFFFFL, n)) return bad();
            O.Card.HeadGroups = n;
        } else if (name == "--card-list-twice") {
            if (!value(v) || !ParseLong(v, 1, 1000, n)) return bad();
            O.Card.ListTwice = static_cast<int>(n);
        } else if (name == "--append-card") {
            if (!value(v) || (v != "grows" && v != "fixed")) return bad();
            O.Card.AppendCardGrows = v == "grows";
        } else if (name == "--card-fault") {
            // KIND@N: the N-th data request (0x73) is refused, unanswered or has a bad group.
            if (!value(v) || !fParseSimFaultOption(v, true, O.CardFault, O.CardFaultNth))
                return bad();
        } else if (name == "--state") {
            // The whole meter state, laid over what the other options describe.
            std::string error;
            // The file is read at this point in the argument list. A missing value and a reader
            // failure with no message both report "no file".
            if (!value(v) || !fReadSimState(v, O.State, error))
                return "bad value for --state: " + (error.empty() ? std::string("no file") : error);
            O.HasState = true;
        } else if (name == "--set-fault") {
            // KIND@N: the N-th configuration set is refused, not answered, or carried out with
            // its answer lost or late.
            if (!value(v) || !fParseSimFaultOption(v, false, O.SetFault, O.SetFaultNth, true))
                return bad();
        } else {
            // Also reached by any argument that is not an option, and by single-dash forms other
            // than -h.
            return "unknown option " + name;
        }
    }
    // An empty string is the only success signal main checks.
    return {};
}

// If the attributes cannot be read, the descriptor is left as it is and no error is reported.
void MakeRaw(int AFd) {
    termios t{};
    if (tcgetattr(AFd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(AFd, TCSANOW, &t);
    }
}

// Opens the master and sets both sides raw. Opening and closing the slave once here also means
// that, until the host opens the port, the master reports a hang-up like after a host's close.
int OpenPty(std::string& APath) {
    // grantpt and unlockpt must both succeed before the slave side can be opened. On failure errno
    // is left for main's message.
    const int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return -1;
    const char* name = ptsname(m);
    if (!name) return -1;
    // ptsname returns a static buffer, so the name is copied at once.
    APath = name;
    MakeRaw(m);
    const int s = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (s < 0) return -1;
    // Raw mode on the slave stops echo, line editing and character translation, so the host's
    // bytes reach pReceive unchanged.
    MakeRaw(s);
    close(s);
    // Non-blocking master, so the reads and writes in the main loop return at once instead of
    // stalling the loop.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    return m;
}

// Poll timeout in milliseconds. The +1 rounds up truncated durations so poll does not wake just
// before the due time and spin; 2.4 ms becomes 2 + 1 = 3. The cap of 1000 makes the loop tick at
// least once a second, and a time already past gives 0.
int MsUntil(Clock::time_point ANow, Clock::time_point AWhen) {
    if (AWhen <= ANow) return 0;
    const auto ms = std::chrono::duration_cast<milliseconds>(AWhen - ANow).count() + 1;
    return static_cast<int>(std::min<long long>(ms, 1000));
}

}  // namespace

// Exit status 2 is for bad options, 1 for a pseudo-terminal failure, and 0 for --help, quit,
// hangup and the end of the loop.
int main(int argc, char** argv) {
    TSimOptions opts;
    bool help = false;
    if (const std::string err = ParseOptions(argc, argv, opts, help); !err.empty()) {
        std::fprintf(stderr, "zor8-sim: %s (see --help)\n", err.c_str());
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    gQuiet = opts.Quiet;
    // With SIGPIPE ignored, a write to a closed pipe, such as stdout or stderr whose reader has
    // gone, fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::string path;
    int master = OpenPty(path);
    if (master < 0) {
        std::fprintf(stderr, "zor8-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Flushed at once because stdout on a pipe is fully buffered, and a parent waits for this line
    // before opening the port.
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    // The connection state comes only from the poll results below. chunk is a copy of the option
    // because the chunk control word changes it at run time. writeAllowed is the earliest time the
    // next piece may be written.
    bool connected = false;
    std::string out;  // bytes waiting for the host
    int chunk = opts.Chunk;
    Clock::time_point writeAllowed = Clock::now();

    // The meter gets its start time here; the same steady clock is passed to every later call.
    TSimMeter meter(opts, Clock::now());
    meter.FOnLog = Log;
    if (opts.Strict)
        Log("strict mode: answers to writes wait " + std::to_string(opts.StrictDelayMs) + " ms");
    bool overrun = false;
    // Frames produced while no host has the port open are discarded, so a host that opens later
    // never gets them. The overrun flag makes the drop message appear once per run of drops; it is
    // reset when a frame is accepted again.
    meter.FOnSend = [&](const QByteArray& AFrame) {
        if (!connected) return;
        // A host that holds the port open without reading loses frames, as on a real line.
        if (out.size() > kMaxPending) {
            if (!overrun) Log("the host does not read; frames are dropped");
            overrun = true;
            return;
        }
        overrun = false;
        out.append(AFrame.constData(), static_cast<size_t>(AFrame.size()));
    };
    // Called after FOnSend is set; the start samples give the recording a head start, as
    // --start-samples describes.
    if (opts.StartRunning) meter.pStartOnMeter(Clock::now(), opts.StartSamples);

    // line keeps an incomplete control line until its newline arrives.
    bool stdinOpen = true;
    std::string line;
    // Safe to call more than once: only the transition from connected logs the close.
    auto disconnect = [&] {
        // Drop what the closed host did not read, so that the next one gets nothing stale; what
        // a new host has already written is kept.
        out.clear();
        tcflush(master, TCOFLUSH);
        if (connected) Log("host closed the port");
        connected = false;
    };
    // Spaces, tabs and carriage returns are trimmed, so CRLF input works and blank lines are
    // ignored. quit and hangup both return false, which ends the loop and closes the port. chunk
    // is handled here because it is loop state; every other word goes to the meter, which either
    // logs "ok" with the trimmed line or returns an error.
    auto control = [&](const std::string& ALine) -> bool {  // false: exit
        const size_t b = ALine.find_first_not_of(" \t\r");
        if (b == std::string::npos) return true;
        const size_t e = ALine.find_last_not_of(" \t\r");
        const std::string text = ALine.substr(b, e - b + 1);
        const size_t sp = text.find_first_of(" \t");
        const std::string word = text.substr(0, sp);
        std::string arg = sp == std::string::npos ? "" : text.substr(sp + 1);
        // Only the spaces and tabs between the word and its arguments are removed; spacing inside
        // the arguments is kept.
        arg.erase(0, arg.find_first_not_of(" \t"));
        if (word == "quit") return false;
        if (word == "hangup") {
            Log("hang-up");
            return false;
        }
        if (word == "chunk") {
            long n = 0;
            if (!ParseLong(arg, 0, 65536, n)) {
                Log("chunk takes a byte count");
                return true;
            }
            chunk = static_cast<int>(n);
            Log("chunk " + std::to_string(chunk));
            return true;
        }
        std::string error;
        if (meter.fControl(word, arg, Clock::now(), error))
            Log("ok " + text);
        else
            Log(error);
        return true;
    };

    // The tick comes first, so frames that fall due now are already queued when the loop decides
    // whether to ask for POLLOUT.
    for (;;) {
        Clock::time_point now = Clock::now();
        meter.pTick(now);

        // A zero-timeout probe for POLLHUP only. The master reports a hang-up while no slave is
        // open, so the end of the hang-up is the sign that a host has opened the port.
        pollfd probe{master, POLLIN, 0};
        ::poll(&probe, 1, 0);
        if (probe.revents & POLLHUP) {
            disconnect();
        } else if (!connected) {
            connected = true;
            Log("host opened the port");
        }

        // The wait is until the meter's next due time, and also until the chunk pause ends if a
        // piece is waiting. For example, with the next push 250 ms away and 1.2 ms of pause left,
        // the timeout is 2.
        const bool wantWrite = connected && !out.empty();
        int timeout = MsUntil(now, meter.fNextDue());
        if (wantWrite && chunk > 0) timeout = std::min(timeout, MsUntil(now, writeAllowed));
        // While disconnected the loop polls every 20 ms to catch the host opening the port.
        if (!connected) timeout = std::min(timeout, 20);  // no event tells when the host opens

        // Either descriptor may be absent (stdin closed, or no host), so their slots are tracked
        // by index rather than fixed.
        pollfd fds[2];
        nfds_t n = 0;
        int stdinAt = -1, masterAt = -1;
        if (stdinOpen) {
            stdinAt = static_cast<int>(n);
            fds[n++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (connected) {
            masterAt = static_cast<int>(n);
            short ev = POLLIN;
            // POLLOUT is asked for only when there is something to write and the pause is over;
            // otherwise poll would keep returning at once for a writable master.
            if (wantWrite && (chunk == 0 || now >= writeAllowed)) ev |= POLLOUT;
            fds[n++] = {master, ev, 0};
        }
        // Any poll failure other than an interrupting signal ends the loop; the port is then
        // closed and the exit status is 0.
        if (::poll(fds, n, timeout) < 0 && errno != EINTR) break;
        now = Clock::now();

        // Any event on stdin, including a hang-up, leads to a read. End of file or an error stops
        // control input for good, but the port keeps being served. Complete lines are handled in
        // order; a partial tail waits for the next read, and lines after quit or hangup are not
        // handled.
        if (stdinAt >= 0 && fds[stdinAt].revents) {
            char buf[1024];
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r <= 0) {
                stdinOpen = false;  // keep serving the port without a controller
            } else {
                line.append(buf, static_cast<size_t>(r));
                size_t nl;
                bool keep = true;
                while (keep && (nl = line.find('\n')) != std::string::npos) {
                    keep = control(line.substr(0, nl));
                    line.erase(0, nl + 1);
                }
                if (!keep) break;
            }
        }
        if (masterAt >= 0) {
            const short rev = fds[masterAt].revents;
            // pReceive may answer at once through FOnSend, queueing frames for the write step just
            // below in the same pass. A read of 0 bytes is ignored, and EIO means the host has
            // closed the slave.
            if (rev & POLLIN) {
                uint8_t buf[4096];
                const ssize_t r = ::read(master, buf, sizeof buf);
                if (r > 0)
                    meter.pReceive(buf, static_cast<size_t>(r), now);
                else if (r < 0 && errno == EIO)
                    disconnect();
            }
            // In chunk mode, at most chunk bytes go per write, and the pause starts after every
            // successful write. With chunk 8 and a pause of 2 ms, a 20-byte frame goes out as 8, 8
            // and 4 bytes at least 2 ms apart. Whatever a short write leaves stays at the front of
            // the queue.
            if (connected && (rev & POLLOUT) && !out.empty()) {
                const size_t len =
                    chunk > 0 ? std::min(out.size(), static_cast<size_t>(chunk)) : out.size();
                const ssize_t w = ::write(master, out.data(), len);
                if (w > 0) {
                    out.erase(0, static_cast<size_t>(w));
                    if (chunk > 0) writeAllowed = now + milliseconds(opts.ChunkPauseMs);
                } else if (w < 0 && errno == EIO) {
                    disconnect();
                }
            } else if (rev & POLLHUP) {
                disconnect();
            }
        }
    }
    // Reached after quit, hangup or a poll failure; closing the master hangs up any host still
    // holding the port.
    close(master);
    return 0;
}
