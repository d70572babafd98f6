// File names as the file list and the Open dialog treat them: the bytes of a
// name as text to show or to give back, the list's order of names, and the
// dialog's wildcard patterns.
#pragma once

#include <string>

namespace rt {

// A file name's bytes as text to show: the name itself where it is UTF-8,
// otherwise each byte read as Latin-1 ("caf\xe9.bmp" shows as "café.bmp").
std::string ShownName(const std::string& name);

// A file name's bytes as a dialog that works in text gives them back: every
// byte that is no part of a well-formed UTF-8 sequence becomes U+FFFD.
std::string TextWithReplacements(const std::string& name);

// The order of the list: letter case ignored, then by bytes, so that no two
// different names compare equal.
bool ListOrderLess(const std::string& a, const std::string& b);

// Whether a bare file name matches one of the ";"-separated patterns ("*" and
// "?" wildcards, blanks around a pattern ignored), letter case ignored.
bool MatchesPattern(const std::string& fileName, const std::string& patterns);

}  // namespace rt
