#include "runtime/file_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rt {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 where none starts.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3Fu);
  }
  static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ShownName(const std::string& name) {
  if (IsUtf8(name)) return name;
  std::string text;
  text.reserve(name.size() * 2);
  for (const char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      text += ch;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string TextWithReplacements(const std::string& name) {
  std::string text;
  text.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = Utf8SequenceAt(name, i);
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
    } else {
      text.append(name, i, n);
      i += n;
    }
  }
  return text;
}

bool ListOrderLess(const std::string& a, const std::string& b) {
  // ASCII letters only, as the C and UTF-8 locales fold case for single
  // bytes. Sorting and merging big folders spends its time here, and names
  // in one folder tend to share long beginnings: equal bytes are skipped
  // eight at a time, since they are equal folded too.
  const auto fold = [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::uint64_t x, y; i + 8 <= n; i += 8) {
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    if (i == n) break;
    const int ca = fold(a[i]), cb = fold(b[i]);
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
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

}  // namespace rt
