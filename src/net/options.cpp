// The command line of a network game.
#include <cstdlib>

#include "core/state.h"
#include "net/message.h"
#include "net/session.h"

bool parseNetArguments(int argc, const char* const* argv, NetOptions& o, std::string& error) {
    o = NetOptions{};
    auto number = [](const char* text, int lo, int hi, int& out) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (!*text || *end || v < lo || v > hi) return false;
        out = static_cast<int>(v);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasNext = i + 1 < argc;
        if (a == "--host") {
            o.role = NetOptions::HOST;
            if (hasNext && argv[i + 1][0] != '-') {
                if (!number(argv[++i], 1, 65535, o.port)) {
                    error = std::string("Zly port: ") + argv[i];
                    return false;
                }
            }
        } else if (a == "--join") {
            if (!hasNext) {
                error = "--join wymaga adresu";
                return false;
            }
            o.role = NetOptions::JOIN;
            std::string target = argv[++i];
            const size_t colon = target.rfind(':');
            if (colon != std::string::npos) {
                if (!number(target.c_str() + colon + 1, 1, 65535, o.port)) {
                    error = "Zly port: " + target.substr(colon + 1);
                    return false;
                }
                target.resize(colon);
            }
            if (target.empty()) {
                error = "--join wymaga adresu";
                return false;
            }
            o.address = target;
        } else if (a == "--players") {
            if (!hasNext || !number(argv[++i], 0, PLAYER_COUNT_MAX, o.humans)) {
                error = "--players wymaga liczby od 0 do 4";
                return false;
            }
        } else if (a == "--start-when") {
            if (!hasNext || !number(argv[++i], 1, NET_MACHINES_MAX, o.startWhen)) {
                error = "--start-when wymaga liczby od 1 do 4";
                return false;
            }
        } else if (a == "--password") {
            if (!hasNext || !*argv[i + 1]) {
                error = "--password wymaga hasla";
                return false;
            }
            o.password = argv[++i];
        } else {
            error = "Nieznany argument: " + a +
                    " (vorteling [--host [PORT] | --join ADRES[:PORT]] [--players N] [--start-when N] [--password HASLO])";
            return false;
        }
    }
    return true;
}
