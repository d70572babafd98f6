// The real Open and Color dialogs behind the common dialog control.
#pragma once

#include <QWidget>

#include "runtime/common_dialog.h"

class QApplication;

namespace desktop {

class QtDialogHost final : public rt::DialogHost {
 public:
  explicit QtDialogHost(QWidget* parent) : parent_(parent) {}
  std::optional<rt::OpenResult> ShowOpen(const rt::OpenRequest& request) override;
  std::optional<rt::Color> ShowColor(rt::Color start, std::int32_t flags) override;

 private:
  QWidget* parent_;
};

// Loads Qt's German translations so that the dialogs speak German.
void InstallGermanTranslations(QApplication& app);

}  // namespace desktop
