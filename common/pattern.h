// The pattern match of selection rules, distribution, searches and the file
// server: an awk-like regular expression over Shift-JIS, anchored at the start
// of the text, matching only when it covers at least one character.
// Patterns also come from remote stations, so every match is bounded in effort;
// a match that runs out of effort counts as no match.
// Compiled patterns are kept, keyed by their text; a pattern that does not
// compile is kept with its reason, so every test of it reports it again.
#pragma once
#include <string>
#include <string_view>

namespace zabu {

enum class PatternResult { kMatch, kNoMatch, kBadPattern, kOverrun };

// Backtracking steps one match may take: a few milliseconds at most.
constexpr unsigned long kPatternRetryLimit = 100000;

// reason receives the engine's message for kBadPattern.
PatternResult pattern_match_raw(std::string_view pattern, std::string_view text,
                                std::string* reason = nullptr,
                                unsigned long retry_limit = kPatternRetryLimit);

// Patterns held compiled (or held as failed).
std::size_t pattern_cache_size();

}  // namespace zabu
