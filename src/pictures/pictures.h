// Opening pictures by the Open dialog or the file list, and the two colour
// swatches with the Color dialog.
#pragma once

#include <cstdint>
#include <span>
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
// Opens a file the user chose in the Open dialog or typed: the name is text as
// a dialog gives it, and a part holding U+FFFD stands for the one entry of its
// folder that reads so. Then as OpenFile.
void OpenChosenFile(PicturesContext& c, const std::string& fileName);
// Opens a file named by its bytes (a drop, a pasted file, the command line):
// loads it for the canvas, refreshes the zoom view and moves the file list and
// the path box to its folder. The list selects the file's entry, without
// loading it again. A load failure throws and leaves list and path box as
// they are.
void OpenFile(PicturesContext& c, const std::string& path);
// A picture from elsewhere than a file (the clipboard) becomes the canvas
// picture as a loaded one does; the zoom view follows. The list, the path box
// and the current directory stay.
void ShowPicture(PicturesContext& c, rt::PicturePtr picture);
// Decodes picture bytes held in memory for the canvas, region-wise and within
// the budget of a file's load; a failure gives the loader's reason.
rt::PicturePtr DecodeForCanvas(std::span<const std::uint8_t> bytes, const rt::PictureBox& canvas);
// Click of the file list: loads the selected entry.
void FileListClick(PicturesContext& c);
// Click of a swatch: the Color dialog on its colour.
void SwatchClick(rt::CommonDialog& dialog, rt::Label& swatch);

// Loads a picture for the canvas; a failure names the file and the reason.
rt::PicturePtr LoadForCanvas(const std::string& fileName, const rt::PictureBox& canvas);

}  // namespace pictures
