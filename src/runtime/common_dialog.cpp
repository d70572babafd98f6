/*
 * Passes the control's properties to the platform's dialog host and writes a confirmed answer back
 * into them. Both dialogs throw when no host is installed, and a cancel returns before any
 * property is written.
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
  // A last part without a partner is dropped: "a|*.a|b" gives one pair, and an empty filter, split
  // into a single empty part, gives none.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.push_back({parts[i], parts[i + 1]});
  return pairs;
}

void CommonDialog::ShowOpen() {
  DialogHost* host = platform_.dialogHost;
  if (!host) throw RuntimeError("Der Dialog kann nicht angezeigt werden.");
  OpenRequest request{DialogTitle, FileName, ParseFilter(Filter),
                      FilterIndex, Flags,    platform_.currentDirectory.Path()};
  const auto result = host->ShowOpen(request);
  if (!result) {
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
  // Clearing the top byte keeps the system colour flag out, so the stored value reads as a plain
  // 0x00BBGGRR colour.
  Color = *result & 0x00FFFFFFu;
}

}  // namespace rt
