#include "desktop/name_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace desktop {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// How many bytes two names share at their start. Names in one folder tend
// to share long beginnings: equal bytes are skipped eight at a time.
std::size_t SharedStart(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (std::uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int CompareFolded(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = SharedStart(a, b); i < n; ++i) {
    const auto fold = [](char c) {
      return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    };
    const int x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

NameOrder::NameOrder() {
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
  // The characters' order as the collator sees them, one at a time: upper
  // case as lower case, digits as one group (their runs go by value).
  std::vector<char> chars;
  for (int c = 0x20; c < 0x7F; ++c)
    if (!(c >= 'A' && c <= 'Z') && !(c > '0' && c <= '9')) chars.push_back(static_cast<char>(c));
  std::stable_sort(chars.begin(), chars.end(), [this](char a, char b) {
    return collator_.compare(QString(QLatin1Char(a)), QString(QLatin1Char(b))) < 0;
  });
  unsigned char next = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 ||
        collator_.compare(QString(QLatin1Char(chars[i - 1])), QString(QLatin1Char(chars[i]))) != 0)
      ++next;
    rank_[static_cast<unsigned char>(chars[i])] = next;
  }
  for (int c = 'A'; c <= 'Z'; ++c) rank_[c] = rank_[c - 'A' + 'a'];
  for (int c = '1'; c <= '9'; ++c) rank_[c] = rank_['0'];
}

bool NameOrder::IsPlainAscii(const std::string& name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

int NameOrder::CompareAscii(const std::string& a, const std::string& b) const {
  // Equal bytes are equal in the order too, but for a run of digits, which
  // is compared whole: the comparison starts where the shared start's last
  // run of digits does.
  std::size_t i = SharedStart(a, b);
  while (i > 0 && IsDigit(a[i - 1])) --i;
  std::size_t j = i;
  const std::size_t na = a.size(), nb = b.size();
  while (i < na && j < nb) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Runs of digits by value: leading zeros skipped, then the longer
      // run is the greater number, then digit by digit.
      while (i < na && a[i] == '0') ++i;
      while (j < nb && b[j] == '0') ++j;
      std::size_t ei = i, ej = j;
      while (ei < na && IsDigit(a[ei])) ++ei;
      while (ej < nb && IsDigit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      for (; i < ei; ++i, ++j)
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      j = ej;
      continue;
    }
    const int x = rank_[static_cast<unsigned char>(a[i])];
    const int y = rank_[static_cast<unsigned char>(b[j])];
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < na) return 1;
  if (j < nb) return -1;
  return 0;
}

QCollatorSortKey NameOrder::SortKey(const QString& text) const {
  return collator_.sortKey(text);
}

int NameOrder::Compare(const std::string& a, const QString& textA, const std::string& b,
                       const QString& textB) const {
  return Compare(a, IsPlainAscii(a), textA, b, IsPlainAscii(b), textB);
}

int NameOrder::Compare(const std::string& a, bool asciiA, const QString& textA,
                       const std::string& b, bool asciiB, const QString& textB) const {
  const int c = asciiA && asciiB ? CompareAscii(a, b) : collator_.compare(textA, textB);
  if (c != 0) return c;
  return a.compare(b);
}

}  // namespace desktop
