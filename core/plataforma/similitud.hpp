#pragma once
// Fuzzy similarity of short texts (column headers), 0 to 100, on Unicode code
// points. Texts are compared as given: no case folding or trimming here.
#include <string_view>

namespace core::plataforma {

// Normalised Indel similarity: 100 x (1 - d / (len_a + len_b)), d counting
// the single-character insertions and deletions that turn one text into the
// other. Two empty texts give 100; one empty text gives 0.
// ratio("this is a test", "this is a test!") is 96.55172413793103.
double ratio(std::string_view a, std::string_view b);
double ratio(std::u32string_view a, std::u32string_view b);

// ratio() of the two texts after splitting each on white space, sorting the
// words by code point and joining them with single blanks.
double token_sort_ratio(std::string_view a, std::string_view b);

}  // namespace core::plataforma
