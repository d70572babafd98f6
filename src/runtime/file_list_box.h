// The file list box: the files of one folder whose names match a pattern,
// sorted by name as a user expects (letter case ignored). Selecting an entry,
// by mouse or keyboard, raises Click.
#pragma once

#include <string>
#include <vector>

#include "runtime/controls.h"

namespace rt {

class FileListBox : public Control {
 public:
  using Control::Control;

  const std::string& Path() const { return path_; }
  // Lists the folder anew. A folder that cannot be read fails and keeps the
  // old listing.
  void SetPath(const std::string& path);
  const std::string& Pattern() const { return pattern_; }
  void SetPattern(const std::string& pattern);
  // Reads the folder again.
  void Refresh();

  int ListCount() const { return static_cast<int>(entries_.size()); }
  const std::string& List(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  const std::vector<std::string>& Entries() const { return entries_; }
  int ListIndex() const { return listIndex_; }
  // The selected entry's bare name, or empty.
  std::string FileName() const;

  // The user selects an entry: sets the selection and raises Click. A
  // selection out of range selects nothing and raises nothing.
  void Select(int index);

  Event<> Click;
  // Moves on whenever the listing changes; the selection is ListIndex().
  std::uint64_t Version = 0;

 private:
  std::vector<std::string> Read(const std::string& path) const;

  std::string path_;
  std::string pattern_ = "*.*";
  std::vector<std::string> entries_;
  int listIndex_ = -1;
};

}  // namespace rt
