// Text handling for log lines: the bare-or-quoted value form and JSON strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunevane::logtext {

// Letters, marks, numbers, punctuation and symbols of any script, and the ASCII space,
// as the Unicode version of printableUnicodeVersion() classes them.
bool isPrintable(char32_t codePoint);
std::string_view printableUnicodeVersion();

// Appends a text value: bare when it is made of visible ASCII only (no quote, no
// backslash), nothing when empty, otherwise in quoted form. Bad UTF-8 is repaired first.
void appendTextValue(std::string& out, std::string_view text);

// Appends a message: the text unchanged (line feeds included) but for the other control
// characters (C0, DEL and C1), which are written escaped as in the quoted form, so that no
// text from outside drives the terminal. Bad UTF-8 is repaired first.
void appendMessage(std::string& out, std::string_view text);

// A text from outside for the middle of a message, kept on the message's line: every
// control character, the line feed included, escaped as in the quoted form.
std::string oneLine(std::string_view text);

// Appends `text` as a JSON string, leaving non-ASCII characters and "<>&" unchanged.
// `text` must be well-formed UTF-8.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace tunevane::logtext
