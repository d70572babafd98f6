// The orders of names in the Open dialog: the list's, as a user expects it
// (letter case ignored, numbers by value), and the completion's, as Qt's
// completer compares text.
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <string>

namespace desktop {

// The order in which the dialog lists names: letter case ignored, runs of
// digits compared as numbers, and punctuation, digits and letters in the
// order of the locale's collation ("Bild 9" before "Bild 10"). Names of
// printable ASCII are compared here, in the collation's order of those
// characters; any other name goes to the collator itself. Names that
// compare equal are ordered by their bytes.
class NameOrder {
 public:
  NameOrder();
  // <0, 0 or >0; `text` the name as shown, used only where it is not ASCII.
  int Compare(const std::string& a, const QString& textA, const std::string& b,
              const QString& textB) const;
  // The same where it is known whether each name is plain ASCII.
  int Compare(const std::string& a, bool asciiA, const QString& textA, const std::string& b,
              bool asciiB, const QString& textB) const;
  // The collator's key of a name, for sorting many.
  QCollatorSortKey SortKey(const QString& text) const;
  // Whether `name` is compared here rather than by the collator.
  static bool IsPlainAscii(const std::string& name);

 private:
  int CompareAscii(const std::string& a, const std::string& b) const;
  QCollator collator_;
  // Each printable ASCII character's place among them (digits by value).
  unsigned char rank_[128] = {};
};

// The completion's order of two names of printable ASCII: letter case
// ignored as QString compares it, which for ASCII is comparing lower-case
// bytes. <0, 0 or >0.
int CompareFolded(const std::string& a, const std::string& b);

}  // namespace desktop
