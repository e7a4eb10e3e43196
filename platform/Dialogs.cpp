#include "platform/Dialogs.h"

#include "platform/Translate.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace platform {
namespace {

// "desc|pattern|desc|pattern" into the window system's "desc (pattern)" form.
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    // A description that already shows its patterns is used as it is; the
    // dialog reads the patterns from the parentheses.
    const QString shown = u'(' + patterns + u')';
    filters << (parts[i].endsWith(shown) ? parts[i] : parts[i] + u' ' + shown);
  }
  return filters;
}

}  // namespace

bool TOpenDialog::Execute() {
  QFileDialog dialog;
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The same dialog on every desktop, which the tests can drive.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!Filter.isEmpty()) dialog.setNameFilters(NameFilters(Filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = TPath::FromQt(dialog.selectedFiles().front());
  return true;
}

void MessageDlg(const QString& text, TMsgDlgType type) {
  QMessageBox::Icon icon = QMessageBox::Information;
  QString title = Translate("Dialogs", "情報");
  switch (type) {
    case TMsgDlgType::Warning: icon = QMessageBox::Warning; title = Translate("Dialogs", "警告"); break;
    case TMsgDlgType::Error: icon = QMessageBox::Critical; title = Translate("Dialogs", "エラー"); break;
    case TMsgDlgType::Information: break;
    case TMsgDlgType::Confirmation: icon = QMessageBox::Question; title = Translate("Dialogs", "確認"); break;
  }
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

}  // namespace platform
