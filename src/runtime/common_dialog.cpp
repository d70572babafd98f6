/*
 * Splits filter strings, matches names against wildcard patterns and runs the two dialogs through
 * the platform's host. Both Show methods look up the host at call time and throw without one, and
 * they write properties back only after a confirmed result. The file list uses the same matcher.
 */
#include "runtime/common_dialog.h"

#include "runtime/errors.h"

namespace rt {

std::vector<FilterPair> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto bar = filter.find('|', start);
    parts.push_back(
        filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<FilterPair> pairs;
  // A description left without a pattern is dropped: "A|*.a|B" gives three parts but one pair, and
  // an empty filter gives one empty part and no pair.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.push_back({parts[i], parts[i + 1]});
  return pairs;
}

namespace {

// ASCII letters folded inline, as the C and UTF-8 locales fold single
// bytes: the file list matches every name of a folder against each pattern.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool Glob(const char* p, const char* pe, const char* s, const char* se) {
  // Iterative wildcard match with backtracking to the last "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (s < se) {
    if (p < pe && (*p == '?' || Lower(*p) == Lower(*s))) {
      ++p, ++s;
    } else if (p < pe && *p == '*') {
      star = p++;
      resume = s;
    } else if (star) {
      // The last star takes one more character and the rest of the pattern is tried again: "*ab"
      // on "aab" fails at the second a, then matches once the star holds the first.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < pe && *p == '*') ++p;
  return p == pe;
}

}  // namespace

bool MatchesPattern(const std::string& fileName, const std::string& patterns) {
  std::string::size_type start = 0;
  while (start <= patterns.size()) {
    auto end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    auto b = start, e = end;
    while (b < e && patterns[b] == ' ') ++b;
    while (e > b && patterns[e - 1] == ' ') --e;
    // A blank part matches nothing, so an empty pattern list accepts no file.
    if (e > b) {
      const char* p = patterns.data();
      // "*.*" matches every name, with or without a point, as users expect.
      if (patterns.compare(b, e - b, "*.*") == 0) return true;
      if (Glob(p + b, p + e, fileName.data(), fileName.data() + fileName.size())) return true;
    }
    start = end + 1;
  }
  return false;
}

void CommonDialog::ShowOpen() {
  DialogHost* host = platform_.dialogHost;
  if (!host) throw RuntimeError("Der Dialog kann nicht angezeigt werden.");
  OpenRequest request{DialogTitle, FileName, ParseFilter(Filter),
                      FilterIndex, Flags,    platform_.currentDirectory.Path()};
  const auto result = host->ShowOpen(request);
  if (!result) {
    // Qualified because the bool property of the same name hides the exception class here.
    if (CancelError) throw rt::CancelError();
    return;
  }
  FileName = result->fileName;
  FilterIndex = static_cast<short>(result->filterIndex);
  if ((Flags & cdlOFNNoChangeDir) == 0) platform_.currentDirectory.MoveToFolderOf(FileName);
}

void CommonDialog::ShowColor() {
  DialogHost* host = platform_.dialogHost;
  if (!host) throw RuntimeError("Der Dialog kann nicht angezeigt werden.");
  const auto result = host->ShowColor(platform_.Resolve(Color), Flags);
  if (!result) {
    if (CancelError) throw rt::CancelError();
    return;
  }
  // Clears the top byte, so the stored value can't be taken for a system colour.
  Color = *result & 0x00FFFFFFu;
}

}  // namespace rt
