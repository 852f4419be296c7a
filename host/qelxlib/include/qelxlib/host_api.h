#pragma once
// Host-side functions of QELXLIB: used by the reference host and by tests,
// never by the module.
//
// How this QELXLIB answers the module's calls:
// - Message files are Windows-1251 INI text: [component] (guid=, name=),
//   [operations] ({GUID}=short name, read by QELDBLIB's registration), and
//   per language [messages.0409], [messages.0419]... with number=text lines
//   and [errors.0409]... with code=text lines (numbers decimal or 0x hex).
//   In a text, \n is a line break and \\ a backslash.
// - A file name without a directory is looked up in the information
//   directory. Parsed files are cached and read again when they change.
// - LoadMessageTextEx: language 0 means the module language; a number the
//   language lacks, or number -1, gives the default text. The buffer is
//   zero-filled and gets at most size-1 characters. Returns false only
//   without a buffer.
// - LoadErrorInfoTextEx: ObjectID, ErrorCode, ErrorClass, then the block's
//   own text, else [errors.<module language>] for the code, else
//   "Error 0x<code>"; Filled = 1. The text is written only when the record's
//   Size is 0 or covers the whole ErrorInfoRequest.
// - QELStrIns: %1..%n pick the '|'-separated parameters, each %s takes the
//   next one, %% is one %; a missing parameter is empty; the result is cut
//   to size-1 characters.
// - QELRoundMoney: to cents, half away from zero, counting the amount as its
//   shortest decimal (2.675 -> 2.68); every mode rounds like mode 0.
// - GetGUIInfFile: "gui.ini" in the information directory. The build ships
//   one with defaults (host/qelxlib/inf/gui.ini): sections [QELGUI] and
//   [QELGUI-<width>] with the look's keys, and the property page's texts in
//   [messages.0409] and [messages.0419].
// - IniSectionExistsEx, LoadIntAttrEx: through the same cache. Numbers are
//   decimal, 0x or $ hexadecimal; anything else gives the default.
// - LoadFontAttrEx, LoadFontAttr2DefEx: a font text "face,size,colour,bold,
//   italic,underline,strikeout,second colour". A part that is missing or
//   unusable (an empty face, a size outside 1..400, an invalid colour, a flag
//   that is no number) comes from the default text, then from the built-in
//   "MS Sans Serif,8,0x80000008,0,0,0,0"; a missing second colour is the
//   first. Faces are cut to 29 characters. The record is always filled; the
//   call answers whether the key was in the file.
// - ValidateColor: RGB values and system colours 0x80000000..0x8000001E
//   pass, anything else keeps its RGB part.
// - GetShellWidth, GetBitsPerPixel: what QelXSetDisplay set; else on
//   Windows the screen's width and colour depth; else 1024 and 32.
//   GetTouchScreenMode: what QelXSetDisplay set, false at first.
// - GetFileInfo: the four file version numbers and the company name. On
//   Windows from the file's version resource (the string table of the
//   language, else English, else the first); elsewhere from the first
//   QEL_EMBEDDED_VERSION block in the file (qel/embedded_version.h), which
//   the module carries. False, with the record zeroed, when the file has none.
// - OnShowModal, OnHideModal: passed to the callback of QelXSetModalCallback.
// - QELStringToRichEdit: on Windows fills the rich edit whose window handle
//   it is given with the mark-up (qel/platform/rich_edit.h) in the font
//   given (null: the built-in one) and the language's character set; a
//   handle that is no rich edit answers false. Elsewhere it answers false:
//   the Qt views render the mark-up into their own controls.
#include "qel/host_libraries.h"

namespace qel {
// The dialog settings file in the information directory (GetGUIInfFile).
inline constexpr const char* kDialogSettingsFileName = "gui.ini";
}  // namespace qel

extern "C" {

// Overrides the information directory that GetQELInfDir reports (a trailing
// separator is added when missing); null or empty restores the default, the
// directory "inf" beside the library.
QELXLIB_API void QelXSetInfDir(const char* path);

// The workstation's display as the dialog look sees it. A width or depth of
// 0 or below goes back to asking the system (Windows) or to 1024 and 32.
QELXLIB_API void QelXSetDisplay(int32_t shellWidth, int32_t bitsPerPixel, bool touchScreen);

// Called on every OnShowModal (shown true) and OnHideModal with the form the
// module passed; null stops the calls. The callback runs under this library's
// lock and must not call QelXSetModalCallback.
typedef void (*QelXModalCallback)(void* data, void* form, bool shown);
QELXLIB_API void QelXSetModalCallback(QelXModalCallback callback, void* data);

}  // extern "C"
