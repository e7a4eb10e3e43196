#include "ui/FileFolder.h"

#include "platform/Dialogs.h"

using namespace platform;

void BrowseFolder(const QString& initialPath, QString& result) {
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK) return;
  LPITEMIDLIST root = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root) != S_OK) {
    allocator->Release();
    return;
  }

  QString displayName;
  BROWSEINFOW info;
  info.hwndOwner = nullptr;
  info.pidlRoot = root;
  info.pszDisplayName = &displayName;
  info.lpszTitle = u"フォルダを選択して下さい。";
  info.ulFlags = BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE;
  info.lpfn = BrowseCallback;
  info.lParam = TextParam(initialPath);

  if (LPITEMIDLIST picked = SHBrowseForFolderW(&info)) {
    QString path;
    if (SHGetPathFromIDListW(picked, path)) result = path;
    allocator->Free(picked);
  }
  allocator->Free(root);
  allocator->Release();
}

int BrowseCallback(HWND window, UINT msg, LPARAM lParam, LPARAM data) {
  switch (msg) {
    case BFFM_INITIALIZED:
      SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
      break;
    case BFFM_SELCHANGED: {
      QString path;
      SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path);
      SendMessageW(window, BFFM_SETSTATUSTEXTW, 0, TextParam(path));
      break;
    }
    case BFFM_VALIDATEFAILEDW:
      MessageDlg(TextFromParam(lParam) + QStringLiteral(" ディレクトリは存在しません"),
                 TMsgDlgType::Confirmation);
      return -1;
    default:
      break;
  }
  return 0;
}
