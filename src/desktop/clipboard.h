// The canvas picture to and from the system clipboard.
#pragma once

#include <QImage>
#include <QStringList>

#include "runtime/picture.h"
#include "window/frm_quillet.h"

namespace desktop {

// The types of picture bytes a paste decodes with the editor's own loader,
// in the order they are preferred when the clipboard offers several.
extern const QStringList kPastedPictureTypes;

// Exactly the pixels the canvas shows, opaque: what Copy puts on the
// clipboard.
QImage CanvasImage(const window::frmQuillet& form);

// A picture that the clipboard holds only as Qt's image type, as the loader
// gives a file's: its full size, and its top-left `width` x `height` region
// with alpha.
rt::PicturePtr PictureOfImage(const QImage& image, int width, int height);

}  // namespace desktop
