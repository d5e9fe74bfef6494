// The command line: the network options, --help and --version.
#include <getopt.h>

#include <cstdlib>

#include "core/state.h"
#include "net/message.h"
#include "net/session.h"

namespace {

// Takes the whole of text as one decimal number within lo to hi. On failure out is left as it was,
// so a default already in it survives.
bool number(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // An empty text needs its own test: strtol converts nothing and leaves end at the terminator,
    // which looks like a full match. "40x" fails because end stops at the x. A number too big for
    // long comes back clamped to its limit, so the range test turns it away before the cast to
    // int.
    if (!*text || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Numbered from 1000 so that no long option shares a value with a character getopt_long can
// return, such as 'h', 'V' or the '?' of an error.
enum LongOption { OPT_HOST = 1000, OPT_JOIN, OPT_PLAYERS, OPT_START_WHEN, OPT_PASSWORD, OPT_REPLAY, OPT_CHECK, OPT_WATCH };

// With optional_argument, getopt_long fills optarg only for the joined form "--host=4000"; the
// separate word is picked up in parseCommandLine. The row of zeros ends the table and must stay
// last.
const struct option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"host", optional_argument, nullptr, OPT_HOST},
    {"join", required_argument, nullptr, OPT_JOIN},
    {"watch", required_argument, nullptr, OPT_WATCH},
    {"players", required_argument, nullptr, OPT_PLAYERS},
    {"start-when", required_argument, nullptr, OPT_START_WHEN},
    {"password", required_argument, nullptr, OPT_PASSWORD},
    {"replay", required_argument, nullptr, OPT_REPLAY},
    {"check", no_argument, nullptr, OPT_CHECK},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

const char* const USAGE_LINE =
    "Usage: vorteling [--host [PORT] | --join ADDRESS[:PORT] | --watch ADDRESS[:PORT]] [--players N] [--start-when N] [--password WORD]"
    " [--replay FILE [--check]]";

// Plain text, tied to nothing in the parser: a new option or a changed limit has to be written
// here and in USAGE_LINE by hand.
const char* const HELP_TEXT =
    "Vorteling: an arena game with bombs for up to four players, at one keyboard,\n"
    "on gamepads or over the network.\n"
    "\n"
    "Options:\n"
    "  --host [PORT]          host a network game (port 27350 when left out)\n"
    "  --join ADDRESS[:PORT]  join the network game hosted at ADDRESS\n"
    "  --watch ADDRESS[:PORT] watch the network game hosted at ADDRESS, with no players\n"
    "  --players N            players at this machine's keyboard and pads, 0 to 4\n"
    "                         (1 when left out; with --host or --join)\n"
    "  --start-when N         start by itself once N machines are in (with --host)\n"
    "  --password WORD        the word a joiner must bring (with --host, --join or --watch)\n"
    "  --replay FILE          watch a kept match (from replays/, say)\n"
    "  --check                with --replay: play it through with no window and\n"
    "                         compare every state it recorded (exit 0 alike,\n"
    "                         1 at the first tick that differs, 2 unreadable)\n"
    "  -h, --help             show this help and quit\n"
    "  -V, --version          show the version and quit\n"
    "\n"
    "Keys:\n"
    "  player 1: arrows, right Ctrl   player 2: A D W S, F\n"
    "  player 3: J L I K, H           player 4: keypad 4 6 8 5, keypad 0\n"
    "  (all of them can be changed in the menu \"Opcje\")\n"
    "  Up, Down, Return: menus   Left, Right: change a value (Shift: by 10)\n"
    "  Escape: leave a match for the menu   F2: next round after the results\n"
    "  Pause or P: pause   Alt+Return or F11: full screen   Alt+F4: quit\n"
    "  Gamepad n drives player n: d-pad or stick walks, A or B lays a bomb,\n"
    "  Back pauses; A or Start starts the next round; pad 1 works the menus\n"
    "  (A selects, B or Start goes back).\n"
    "\n"
    "Files:\n"
    "  config        the settings, in $XDG_CONFIG_HOME/vorteling/ (~/.config/vorteling/)\n"
    "                for an installed game, in the working directory otherwise\n"
    "  gfx/, sfx/    the pictures and sounds, read from the working directory\n"
    "  replays/      the newest 50 matches played, one file each, in the working\n"
    "                directory (the per-user folder of an installed game)\n";

// Works in two steps: the loop checks each option's own value, and the tests after it check the
// combinations, so the order of options does not matter there. On false, error holds the message
// and line keeps what was read up to that point; on true, error is not touched.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
    line = CommandLine{};
    NetOptions& o = line.net;
    bool playersGiven = false, startWhenGiven = false, passwordGiven = false;
    bool hostGiven = false, joinGiven = false, watchGiven = false;
    // "+": options end at the first word that is not one (nothing is reordered).
    optind = 0;
    // getopt_long prints nothing of its own, as the messages go out through error. The zero in
    // optind above makes glibc start afresh, so a second call in one process does not go on where
    // the first ended.
    opterr = 0;
    // getopt_long wants a non-const array because it may reorder it; the leading "+" below rules
    // that out.
    char* const* args = const_cast<char* const*>(argv);
    for (;;) {
        const int c = getopt_long(argc, args, "+hV", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        switch (c) {
        // Reading goes on after -h and -V, so a bad option later in the line is still an error,
        // and the last of the two decides the action.
        case 'h': line.action = CommandLine::HELP; break;
        case 'V': line.action = CommandLine::VERSION; break;
        case OPT_HOST: {
            hostGiven = true;
            o.role = NetOptions::HOST;
            // The port may follow as a word of its own ("--host 4000").
            const char* port = optarg;
            // For "--host 4000" optarg is null and optind already points at "4000"; stepping over
            // it keeps getopt_long from ending there. In "--host --players 2" the next word starts
            // with a dash and is left alone, and the port keeps its default.
            if (!port && optind < argc && argv[optind][0] != '-') port = argv[optind++];
            if (port && !number(port, 1, 65535, o.port)) {
                error = std::string("Zly port: ") + port;
                return false;
            }
            break;
        }
        case OPT_JOIN:
        case OPT_WATCH: {
            (c == OPT_JOIN ? joinGiven : watchGiven) = true;
            // Holds just the last role given; the Given flags are what reveal a clash after the
            // loop.
            o.role = c == OPT_JOIN ? NetOptions::JOIN : NetOptions::WATCH;
            std::string target = optarg;
            // Split at the last colon: "host:4000" gives the address "host" and port 4000. "host:"
            // is refused, since number() does not take an empty text.
            const size_t colon = target.rfind(':');
            if (colon != std::string::npos) {
                if (!number(target.c_str() + colon + 1, 1, 65535, o.port)) {
                    error = "Zly port: " + target.substr(colon + 1);
                    return false;
                }
                target.resize(colon);
            }
            // Reached with an empty target by "--join=" and also by ":4000", once the port is cut
            // off.
            if (target.empty()) {
                error = c == OPT_JOIN ? "--join wymaga adresu" : "--watch wymaga adresu";
                return false;
            }
            o.address = target;
            break;
        }
        case OPT_PLAYERS:
            playersGiven = true;
            if (!number(optarg, 0, PLAYER_COUNT_MAX, o.humans)) {
                error = "--players wymaga liczby od 0 do 4";
                return false;
            }
            break;
        case OPT_START_WHEN:
            startWhenGiven = true;
            if (!number(optarg, 1, NET_MACHINES_MAX, o.startWhen)) {
                error = "--start-when wymaga liczby od 1 do 4";
                return false;
            }
            break;
        case OPT_PASSWORD:
            passwordGiven = true;
            // getopt_long counts an empty word, as in "--password=", as a value, so it has to be
            // refused here.
            if (!*optarg) {
                error = "--password wymaga hasla";
                return false;
            }
            o.password = optarg;
            break;
        case OPT_REPLAY:
            // An empty name must not get through: the tests below read an empty line.replay as no
            // --replay at all.
            if (!*optarg) {
                error = "--replay wymaga pliku";
                return false;
            }
            line.replay = optarg;
            break;
        case OPT_CHECK: line.check = true; break;
        // getopt_long returns '?' for both cases. When a value is missing, optopt holds the
        // option's number from the table, which picks the message.
        default: {
            // An unknown option, or one that lacks its value.
            const char* word = argv[optind - 1];
            if (optopt == OPT_JOIN) error = "--join wymaga adresu";
            else if (optopt == OPT_WATCH) error = "--watch wymaga adresu";
            else if (optopt == OPT_PLAYERS) error = "--players wymaga liczby od 0 do 4";
            else if (optopt == OPT_START_WHEN) error = "--start-when wymaga liczby od 1 do 4";
            else if (optopt == OPT_PASSWORD) error = "--password wymaga hasla";
            else if (optopt == OPT_REPLAY) error = "--replay wymaga pliku";
            else error = std::string("Nieznany argument: ") + word;
            return false;
        }
        }
    }
    // No option takes these words: getopt_long stopped at the first plain word, or after "--", and
    // the program has no positional arguments.
    if (optind < argc) {
        error = std::string("Nieznany argument: ") + argv[optind];
        return false;
    }
    // Help and version skip the combination tests, so "--help --check" is accepted.
    if (line.action != CommandLine::RUN) return true;
    if (line.check && line.replay.empty()) {
        error = "--check wymaga --replay";
        return false;
    }
    // Covers watching too, as any role other than NONE is refused.
    if (!line.replay.empty() && o.role != NetOptions::NONE) {
        error = "--replay bez --host i --join";
        return false;
    }
    // The flags add up as 0 or 1 each. The same option given twice counts once, and its later
    // value wins.
    if (hostGiven + joinGiven + watchGiven > 1) {
        error = "--host, --join albo --watch, nie dwa z nich";
        return false;
    }
    // Needs the flag, because the count in o.humans does not tell a given value from the default.
    if (playersGiven && o.role == NetOptions::WATCH) {
        error = "--watch bez --players: widz nie ma graczy";
        return false;
    }
    if ((playersGiven || passwordGiven) && o.role == NetOptions::NONE) {
        error = playersGiven ? "--players wymaga --host albo --join" : "--password wymaga --host albo --join";
        return false;
    }
    if (startWhenGiven && o.role != NetOptions::HOST) {
        error = "--start-when wymaga --host";
        return false;
    }
    return true;
}

// Hands over the network part even on failure, as far as it was read. The action, replay and check
// are dropped, so "--help" returns true here with no sign of it in o.
bool parseNetArguments(int argc, const char* const* argv, NetOptions& o, std::string& error) {
    CommandLine line;
    const bool ok = parseCommandLine(argc, argv, line, error);
    o = line.net;
    return ok;
}
