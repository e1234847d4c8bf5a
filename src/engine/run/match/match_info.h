// The match result record: the trace of one match-code run.  The record is
// the common head every run record starts with (its first word, the count
// of preprocessing schemes) and a body that owns the texts.
//
// Lists: per preprocessing scheme; per embedded-parse token (P); per match
// token (T) with, per stage, one entry per library of that token's list.
// A run empties the record first, so a record given to a second run holds
// that run's trace only.  With several sensitivities the stage values are
// those of the last one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run/run_record.h"

namespace zx {

// The four stages that keep a value per library.
enum match_stage : int { STAGE_REGEX = 0, STAGE_NOISE = 1, STAGE_SCHEME = 2, STAGE_PHONETICS = 3, STAGE_COUNT = 4 };

struct match_info_entry {
  std::string value;  // the token's value after this library
  uint32_t flag = 0;  // matched, removed a word or changed the value
  uint32_t all_noise = 0;
  std::vector<std::string> words;  // noise: the removed words (at most 64)
};

struct match_info_token {
  std::string name;
  std::string entering;
  std::string upper;
  std::string after[STAGE_COUNT];
  uint32_t noise_restored = 0;
  std::vector<match_info_entry> entries[STAGE_COUNT];
};

struct match_info_body {
  std::vector<uint32_t> preproc_matched;
  std::vector<std::string> preproc_texts;
  std::string preprocessed;
  std::string clear_code;
  std::vector<std::string> parse_names;
  std::vector<std::string> parse_values;
  std::vector<match_info_token> tokens;
};

}  // namespace zx

// Standard layout: the kind is the record's first word.
struct zx_match_info_ {
  zx::record_kind<zx::RECORD_MATCH> kind;  // first: see run_record.h
  zx::run_record_head head;
  zx::match_info_body* body;
};

namespace zx {

// Empties a record: counts 0, every list gone.
void match_info_clear(zx_match_info_& info);

}  // namespace zx
