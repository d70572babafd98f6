// The file list box: the files of one folder whose names match a pattern
// (MatchesPattern), sorted by name as a user expects (ListOrderLess: letter
// case ignored), shown by ShownName. Selecting an entry, by mouse or
// keyboard, raises Click.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/controls.h"
#include "runtime/file_names.h"
#include "runtime/folder_watch.h"

namespace rt {

class FileListBox : public Control {
 public:
  explicit FileListBox(std::string name);
  ~FileListBox() override;
  ControlKind Kind() const override { return ControlKind::FileListBox; }

  const std::string& Path() const { return path_; }
  // Lists the folder anew and follows it from then on; entries are the
  // names' bytes as the file system gives them. A folder that can be entered
  // but not listed shows no entries; one that does not exist fails and keeps
  // the old listing.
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
  // Makes the entry of this bare name the selected one without raising
  // Click, as after the picture was opened elsewhere; selects nothing where
  // the list does not show that name.
  void MarkSelected(const std::string& name);

  // Following the folder: the handle turns readable when another program
  // has added, removed or renamed files in it (-1 where the system gives no
  // notification), and TakeChanges then brings the listing up to date. The
  // selected entry stays selected while it exists; a removed or renamed one
  // leaves nothing selected; a folder that went away leaves the list empty
  // until its path leads to a folder again (the same name made again,
  // renamed into place, a link to another folder), which is then listed.
  // Nothing is loaded and Click is not raised. Changed is raised after every
  // change of the listing that TakeChanges made.
  //
  // One call does a bounded amount of work (kNamesPerTurn names checked or
  // read), so that a storm of changes never holds up the event loop; what
  // is left stays pending on the handle, or, while Busy() (a folder read
  // whole again after lost notifications, in parts), for the next call.
  int ChangeHandle() const { return watch_.Handle(); }
  void TakeChanges();
  bool Busy() const { return rescan_ != nullptr || !carried_.empty(); }
  static constexpr std::size_t kNamesPerTurn = 2048;
  // How long the event loop lets the next changes gather after a call that
  // changed the listing, so that a storm of them comes in few batches: well
  // below what a user notices. A call that left work over (Busy) is
  // followed at once.
  static constexpr int kFollowPauseMs = 20;

  // How the listing before the last change of Version became this one: the
  // rows removed (ascending, numbered as they were, with their names) and
  // then the rows inserted (ascending, numbered as they are now). `whole`
  // where the listing was read anew by SetPath, SetPattern or Refresh.
  struct Edits {
    bool whole = true;
    std::vector<int> removed;
    std::vector<std::string> removedNames;
    std::vector<int> inserted;
  };
  const Edits& LastEdits() const { return edits_; }

  Event<> Click;
  Event<> Changed;
  // Moves on whenever the listing changes; the selection is ListIndex().
  std::uint64_t Version = 0;

 private:
  struct Rescan;

  std::vector<std::string> Read(const std::string& path) const;
  std::filesystem::path Folder() const;
  // Brings the entries of these names (sorted, each once) in line with the
  // folder in one pass over the listing; true where it changed.
  bool Recheck(const std::vector<std::string>& names);
  // Reads on in a folder being read whole again; true once it is done.
  bool ReadOn(Rescan& scan);
  // Makes `names` (sorted) the listing, noting the rows that changed.
  bool Replace(std::vector<std::string> names);
  void Relisted(std::vector<std::string> names);
  int IndexOf(const std::string& name) const;

  std::string path_;
  std::string pattern_ = "*.*";
  std::vector<std::string> entries_;
  int listIndex_ = -1;
  Edits edits_;
  FolderWatch watch_;
  std::unique_ptr<Rescan> rescan_;
  // Names changed that are still to be checked, oldest first.
  std::vector<std::string> carried_;
};

}  // namespace rt
