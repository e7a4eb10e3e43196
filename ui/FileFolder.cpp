#include "ui/FileFolder.h"

#include "platform/Dialogs.h"
#include "platform/Translate.h"
#include "ui/Messages.h"
#include "ui/Unit1.h"

using namespace platform;

std::optional<TPath> BrowseFolder(const TPath& initialPath) {
  TBrowseRequest request;
  request.Title = Translate("FileFolder", "フォルダを選択して下さい。");
  request.StatusText = true;
  request.EditBox = true;
  request.Validate = true;
  request.Callback = [initialPath](TFolderBrowser& browser, const TBrowseEvent& event) {
    return BrowseCallback(browser, event, initialPath);
  };
  request.PlaceBeside = Form1;
  return BrowseForFolder(request);
}

bool BrowseCallback(TFolderBrowser& browser, const TBrowseEvent& event, const TPath& initialPath) {
  if (std::holds_alternative<TBrowseInitialized>(event)) {
    browser.SetSelection(initialPath);
  } else if (const auto* changed = std::get_if<TBrowseSelectionChanged>(&event)) {
    browser.SetStatusText(changed->Folder.Display());
  } else if (const auto* failed = std::get_if<TBrowseValidateFailed>(&event)) {
    MessageDlg(NoSuchFolderMessage(failed->Typed), TMsgDlgType::Confirmation);
    return true;
  }
  return false;
}
