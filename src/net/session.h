// A match over the network: one host and up to three joining machines. Every
// machine runs the whole match; only the players' intents travel. Each
// machine plays its own intents at once (or a tick or two later on a
// jittery line), predicts the others' and, when their real intents differ,
// puts the match back to the tick before and runs it again to the present
// (net/rollback.h). A machine runs at most ROLLBACK_DEPTH ticks ahead of the
// last tick whose intents have all arrived; beyond that it waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/message.h"

constexpr int NET_DEFAULT_PORT = 27350;
constexpr uint32_t NET_TIMEOUT_MS = 3000;  // a machine silent this long has gone
constexpr int NET_HASH_EVERY = 50;         // ticks between state hash checks

// What the command line asked for.
struct NetOptions {
    enum Role { NONE, HOST, JOIN, WATCH } role = NONE;
    int port = NET_DEFAULT_PORT;
    std::string address;  // JOIN, WATCH: the host's name or address
    int humans = 1;       // human players at this machine's keyboard (0: it only runs the match)
    int startWhen = 0;    // HOST: start the match once this many machines are in (0: by the menu)
    std::string password; // HOST: what a joiner must bring (empty: anyone may join); JOIN: what it brings
};

// The whole command line: what to do, and the network options.
struct CommandLine {
    enum Action { RUN, HELP, VERSION } action = RUN;
    NetOptions net;
    std::string replay;  // --replay FILE: watch this kept match
    bool check = false;  // --check: check the kept match with no window
};
// The one line that says how the game is called, and the text of --help
// (options, keys, files).
extern const char* const USAGE_LINE;
extern const char* const HELP_TEXT;

// Reads "--host [PORT]" (also "--host=PORT"), "--join ADDRESS[:PORT]",
// "--watch ADDRESS[:PORT]", "--players N", "--start-when N", "--password WORD", "--replay FILE",
// "--check", "--help" (-h) and "--version" (-V). --check needs --replay,
// which goes with no network option. --players needs --host or --join, --password
// one of those or --watch,
// --start-when needs --host. False, with a one-line reason in error, for
// anything else.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);
// The network options alone (--help and --version are accepted and ignored).
bool parseNetArguments(int argc, const char* const* argv, NetOptions& options, std::string& error);

// The input delay for a measured round trip (with two joiners or more, the
// sum of the two longest, since the host relays between them): half of it in
// ticks, rounded up, at least 1 and at most NET_DELAY_MAX (16). Half the spread of the round trips measured
// is added to the round trip, so that a jittery line does not make every
// other tick wait.
int chooseInputDelay(uint32_t roundTripMs, uint32_t spreadMs = 0);

// The delay of a machine's own intents in a match that rolls back: the ticks
// by which it sends them ahead, so that the others predict less. 0 on a
// steady line, more as the frames' arrival jitters (at most NET_OWN_DELAY_MAX).
int chooseOwnDelay(uint32_t jitterMs);

// Set for the tests (VORTELING_NET_LOOPBACK_ONLY): only loopback addresses
// are reached, and a host listens on loopback alone.
bool netLoopbackOnly();

// Sessions. Each failure leaves a one-line message in netStatus (and on
// standard output) and no session.
// A host with a password refuses every machine that does not bring the
// same one, before it takes a place; an empty password lets anyone in.
bool netHost(int port, int humans, int startWhen, const std::string& password = std::string());
bool netJoin(const std::string& address, int humans, const std::string& password = std::string());
bool netStartMatch();  // the host starts the match with its settings
void netClose();       // leaves the lobby or the match

// Once per pass of the main loop, before its work: messages in and out,
// timeouts, the start of a match.
void netPoll(uint32_t now);
// Sleeps out the rest of a pass (ms), reading the socket meanwhile: what
// comes is answered and passed on at once, and a match that stood still for
// want of intents ends the wait as soon as they are here.
void netWait(uint32_t ms);
// A play pass of a network match: runs up to two of the ticks that are due
// and whose intents have all arrived.
void netPlayPass(int ticksDue);
// Draws what the network adds over a drawn frame (the pause sign, the status line).
void netDrawOverlay();
// A key went down; true when the network session took it (Escape).
bool netKeyDown(int sym);
// Pause or resume every machine of the running match at one tick: the wish
// travels in this machine's next intents.
void netRequestPause();
// At shutdown, before the settings are saved: leaves, restores the settings.
void netShutdown();
// Only gives this machine's own settings back (for a process that ends
// without its shutdown); the match, if any, is not played on.
void netRestoreSettings();

// This machine's own player slots (bit n for slot n) while their figures are
// marked: the first NET_MARK_TICKS ticks of each round of a network match; 0
// at any other time.
constexpr uint32_t NET_MARK_TICKS = 100;
uint8_t netMarkedSlots();

bool netSessionOpen();   // hosting, joining or joined
bool netMatchRunning();  // a network match is being played
bool netIsHost();
int netMachineCount();   // machines in the session, this one included
int netPort();           // the port this machine hosts on
// The host's addresses and port, for the network page.
std::string netHostAddresses();

// What this machine's assets are, as far as they shape a match: machines
// whose facts differ are refused.
struct NetAssetFacts;
void netAssetFacts(NetAssetFacts& out);

// The last message of the network session, shown on screen; empty for none.
extern std::string netStatus;
// Where the network's lines of text go: from x = 10 and no wider than the
// window less a margin on each side; a message takes up to two lines at the
// bottom of the window.
constexpr int NET_TEXT_X = 10;
constexpr int NET_TEXT_W = 640 - 2 * NET_TEXT_X;
constexpr int NET_STATUS_LINES = 2;
// A message as the window shows it: broken into at most NET_STATUS_LINES lines
// that each fit NET_TEXT_W.
std::vector<std::string> netStatusLines(const std::string& text);

// Ticks of the running match run so far, and passes that had a tick due but
// could run none, waiting for intents.
extern uint32_t netTicksRun;
extern uint32_t netStalledPasses;
