// A match as bytes, for a machine that comes into a running match (a
// spectator, a machine that rejoins): everything a tick reads, walked by the
// same field tables the state hash walks, so that the decoded match plays on
// with the same hashes. The bytes come from another machine and are checked
// before anything of them is used: every count, index, position, kind and
// timer within what a real match can hold, so that crafted bytes are refused
// and never crash or stall the game.
//
// The form: the letters 'V' 'S', the form's version, then the match's
// settings, board, players, round flags, generators, facts, bombs with their
// flames and danger marks, bonuses and the smart players' memory. Integers
// are zigzag varints (a value takes one byte near zero, at most five), flags
// and cell sets are packed bits. The danger grids are not sent: they follow
// from the bombs' marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Match;

constexpr uint8_t SNAPSHOT_VERSION = 1;
// No real match comes near it (a board full of bombs in flames is some
// 60 KB); a longer snapshot is neither written nor read.
constexpr size_t SNAPSHOT_BYTES_MAX = 256 * 1024;
// At most this many bombs at once: four players with the largest bomb
// count and a bonus on every cell each.
constexpr int SNAPSHOT_BOMBS_MAX = 4 * (300 + 300);
// A bomb's cross: its own cell and at most the board's inner width and height.
constexpr int SNAPSHOT_FLAMES_PER_BOMB_MAX = 1 + 18 + 13;

// Appends the match's bytes to out; false (out as it was) when they would
// be longer than SNAPSHOT_BYTES_MAX.
bool encodeSnapshot(const Match& match, std::vector<uint8_t>& out);

// Reads a snapshot into `match`, which keeps what is not sent (the machine's
// own key bindings and sound switch, its figures' sheets); false, with
// `match` untouched, when the bytes are not exactly one snapshot whose every
// field lies within what the game itself makes. Builds the match's bombs and
// bonuses through the live match, which it leaves as it was (unless `match`
// is the live match).
bool decodeSnapshot(const uint8_t* data, size_t size, Match& match);
