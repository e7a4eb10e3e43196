#pragma once
// The folder browser: a modal chooser of a folder of the file system, with
// a title, a status line, an edit box for a typed folder, and a callback
// told of its start, of each new selection and of a typed folder that does
// not exist. It has no owner window: other windows stay enabled meanwhile.

#include "platform/Window.h"

#include <QString>

#include <cstdint>

namespace platform {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = -2147467259;  // 0x80004005

// An item of the browser's tree. Path is its file-system path; empty for
// an item that has none.
struct ITEMIDLIST {
  QString Path;
};
using LPITEMIDLIST = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// The allocator that item lists come from and go back to.
class IMalloc {
public:
  void Free(void* block);
  std::uint32_t Release();
};

HRESULT SHGetMalloc(IMalloc** allocator);

inline constexpr int CSIDL_DESKTOP = 0x0000;  // the root of the browser's tree

// The item list of a special folder; free it through the allocator.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* item);

// Browser options.
inline constexpr UINT BIF_STATUSTEXT = 0x0004;  // a status line the callback can set
inline constexpr UINT BIF_EDITBOX = 0x0010;     // an edit box for a typed folder
inline constexpr UINT BIF_VALIDATE = 0x0020;    // tell the callback of a typed name that fails

// Messages to the callback.
inline constexpr UINT BFFM_INITIALIZED = 1;      // the browser is up
inline constexpr UINT BFFM_SELCHANGED = 2;       // lParam: the newly selected item
inline constexpr UINT BFFM_VALIDATEFAILEDW = 4;  // lParam: the typed name; non-zero keeps it open

// Messages to the browser.
inline constexpr UINT BFFM_SETSELECTIONW = 0x0467;   // wParam TRUE: lParam is a path text
inline constexpr UINT BFFM_SETSTATUSTEXTW = 0x0468;  // lParam: the status line's text

inline constexpr WPARAM TRUE = 1;

// Texts passed in lParam are zero-terminated UTF-16.
inline LPARAM TextParam(const QString& text) { return reinterpret_cast<LPARAM>(text.utf16()); }
inline QString TextFromParam(LPARAM param) {
  return param ? QString::fromUtf16(reinterpret_cast<const char16_t*>(param)) : QString();
}

using BFFCALLBACK = int (*)(HWND window, UINT msg, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  PCIDLIST_ABSOLUTE pidlRoot = nullptr;   // the tree's root
  QString* pszDisplayName = nullptr;      // receives the picked folder's name
  const char16_t* lpszTitle = nullptr;    // shown above the tree
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;                      // passed to the callback as its data
};

// Shows the browser until the user picks a folder (returns its item list,
// to free through the allocator) or cancels (returns null).
LPITEMIDLIST SHBrowseForFolderW(const BROWSEINFOW* info);

// The file-system path of `item`; false, with `path` empty, when it has none.
bool SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, QString& path);

}  // namespace platform
