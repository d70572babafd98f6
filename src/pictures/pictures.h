// Opening pictures by the Open dialog or the file list, and the two colour
// swatches with the Color dialog.
#pragma once

#include <string>

#include "runtime/common_dialog.h"
#include "runtime/controls.h"
#include "runtime/file_list_box.h"
#include "runtime/picture_box.h"
#include "zoom/zoom_view.h"

namespace pictures {

// The filter of the Open dialog: ten description and pattern pairs.
extern const char* const kOpenFilter;
// The file list's pattern.
extern const char* const kPicturePattern;

// The folder of a path: everything before its last "/", without it; empty for
// a file in the root or a name without any folder.
std::string DirName(const std::string& sPath);

// The folder string that the file list and the path box receive for a chosen
// file: its folder ending in "/", or "/" alone for a file in the root.
std::string FolderString(const std::string& fileName);

struct PicturesContext {
  rt::CommonDialog& dialog;  // Dialog1
  rt::PictureBox& canvas;    // Picture1
  zoom::ZoomView& zoomView;
  rt::FileListBox& fileList;  // File1
  rt::TextBox& pathBox;       // Text3
};

// "Open" in the "Datei" menu.
void OpenCommand(PicturesContext& c);
// Opens a file the user chose (by the Open dialog or otherwise): loads it for
// the canvas, refreshes the zoom view and moves the file list and the path box
// to its folder. The name is text as a dialog gives it: a part holding U+FFFD
// stands for the one entry of its folder that reads so. The list selects the
// file's entry, without loading it again. A load failure throws and leaves
// list and path box as they are.
void OpenChosenFile(PicturesContext& c, const std::string& fileName);
// Click of the file list: loads the selected entry.
void FileListClick(PicturesContext& c);
// Click of a swatch: the Color dialog on its colour.
void SwatchClick(rt::CommonDialog& dialog, rt::Label& swatch);

// Loads a picture for the canvas; a failure names the file and the reason.
rt::PicturePtr LoadForCanvas(const std::string& fileName, const rt::PictureBox& canvas);

}  // namespace pictures
