// File names: their bytes shown as text and given back by a dialog, the
// list's order, and the dialog's wildcard patterns.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "runtime/file_names.h"

namespace {

TEST(FileNames, ShownAsUtf8WhereTheyAreElseAsLatin1) {
  struct Case {
    const char* bytes;
    const char* shown;
    const char* dialogText;
  };
  const Case cases[] = {
      {"cat.bmp", "cat.bmp", "cat.bmp"},
      {"caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp"},
      {"caf\xe9.bmp", "caf\xc3\xa9.bmp", "caf\xef\xbf\xbd.bmp"},
      // One byte that breaks UTF-8 makes the whole name Latin-1.
      {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9", "\xc3\xa9\xef\xbf\xbd"},
      // Cut, over-long and surrogate sequences: one U+FFFD per byte.
      {"\xe2\x82", "\xc3\xa2\xc2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc0\xaf", "\xc3\x80\xc2\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::ShownName(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(rt::TextWithReplacements(c.bytes), c.dialogText) << c.bytes;
  }
}

// Each row in the list's order. Case-variants of one name, and names that are
// a case-variant of the beginning of another, where the bytes alone would
// put them the other way round.
const std::vector<std::vector<std::string>> kListOrders = {
    {"CAT", "Cat", "cat", "CAT.BMP", "Cat.bmp", "cat.bmp", "catalog.bmp"},
    {"b", "B.gif", "b.Gif"},
    // Beyond the first eight bytes, which are compared eight at a time.
    {"urlaubsbild", "URLAUBSBILD_2", "Urlaubsbild_2.bmp", "urlaubsbild_2.BMP"},
    {"bild_0001a.bmp", "BILD_0001b.bmp", "Bild_0001B.bmp.bak"},
};

TEST(ListOrder, LetterCaseIgnoredAShorterNameFirstThenTheBytes) {
  for (const auto& row : kListOrders) {
    for (std::size_t i = 0; i < row.size(); ++i)
      for (std::size_t j = 0; j < row.size(); ++j)
        EXPECT_EQ(rt::ListOrderLess(row[i], row[j]), i < j) << row[i] << " < " << row[j];
  }
}

TEST(OpenFilter, PatternsMatchIgnoringCase) {
  struct Case {
    const char* name;
    const char* patterns;
    bool matches;
  };
  const Case cases[] = {
      {"CAT.BMP", " *.bmp", true},
      {"Cat.Bmp", pictures::kPicturePattern, true},
      {"sketch.CUR", pictures::kPicturePattern, true},
      {"brush.pcx", pictures::kPicturePattern, false},
      {"brush.PCX", " *.pcx", true},
      {"photo.jpeg", " *.jpe", false},
      {"photo.jpe", " *.jpe", true},
      {"bmp", " *.bmp", false},
      {"a.bmp.txt", pictures::kPicturePattern, false},
      {"README", " *.*", true},
      {"a.b", "?.?", true},
      {"ab.b", "?.?", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::MatchesPattern(c.name, c.patterns), c.matches) << c.name << " ~ " << c.patterns;
}

}  // namespace
