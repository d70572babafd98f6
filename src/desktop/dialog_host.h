// The real Open and Color dialogs behind the common dialog control.
#pragma once

#include <QLocale>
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

// Makes Qt's own texts German: the locale (dates and sizes in the dialogs)
// at once. The translations of Qt's dialogs, message boxes and context menus
// are loaded by EnsureGermanTranslations, which whatever shows one of them
// calls first, so that a start that shows none reads none. (Defined here:
// it runs at every start, the rest of the dialogs' code only with a dialog.)
inline void InstallGermanTranslations(QApplication& /*app*/) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}
void EnsureGermanTranslations();

}  // namespace desktop
