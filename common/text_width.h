// How wide a UTF-8 text stands in a terminal or a fixed-width report: Chinese and other
// wide characters take two columns, combining marks none, everything else one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The columns `text` takes; invalid UTF-8 bytes count one column each.
std::size_t DisplayWidth(const std::string& text);

// `text` followed by blanks up to `width` columns (unchanged when it is already as wide).
std::string PadRight(const std::string& text, std::size_t width);

// `text` preceded by blanks up to `width` columns.
std::string PadLeft(const std::string& text, std::size_t width);

// `text` cut to at most `width` columns, ending in "…" when something was cut. Never
// splits a character.
std::string CutToWidth(const std::string& text, std::size_t width);

// `text` broken into lines of at most `width` columns, each line after the first
// starting with `indent` blanks; breaks fall between characters, at a blank where one
// is near the end of the line. An empty text gives one empty line.
std::vector<std::string> WrapToWidth(const std::string& text, std::size_t width, std::size_t indent);
