// The component's message boxes and dialogs: records sent to the host with
// the service requests 15, 16 and 27, texts in the workstation's language.
#include <cstring>
#include <memory>

#include "framework/component.h"
#include "framework/host_libs.h"

namespace qel {

namespace {

// Copying a block onto itself must stop here, because memcpy on overlapping memory is undefined.
// The last byte of the text is forced to zero, so a text that arrives without a terminator still
// ends inside the field.
void CopyBlock(__QEL_ERROR_INFO& to, const __QEL_ERROR_INFO& from) {
  if (&to == &from) return;
  to.ObjectID = from.ObjectID;
  to.Result = from.Result;
  to.ErrorCode = from.ErrorCode;
  to.ErrorClass = from.ErrorClass;
  to.TextTag = from.TextTag;
  std::memcpy(to.Text, from.Text, sizeof to.Text);
  to.Text[sizeof to.Text - 1] = 0;
}

}  // namespace

// The answer is read only after the host call, so the pointer must lead into the record that was
// sent, as it does in the three callers. A failed request raises nothing: it yields 0, the same
// value as an answer the host left at the zero the record started with. With copyBlock set, the
// reason for the failure replaces the caller's block.
int32_t CQELComponent::SendBox(__QEL_ERROR_INFO* block, int32_t mode, void* record, uint32_t size, int32_t* answer,
                               bool copyBlock) {
  InitRequest request{};
  try {
    SendServiceRequest(mode, record, size, request);
    return *answer;
  } catch (const ErrorCode&) {
  } catch (const std::exception&) {
  }
  if (copyBlock && block) CopyBlock(*block, request.Error);
  return 0;
}

// The record carries the caller's block by pointer, so the block must stay alive until the host
// call returns. copyBlock is false here: a box that cannot be shown leaves the error it was meant
// to report untouched.
int32_t CQELComponent::MessageBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t purpose,
                                  int32_t style, const std::string& text, uint16_t textLanguage) {
  auto record = std::make_unique<QEL_MESSAGE_BOX>();
  std::memset(record.get(), 0, sizeof *record);
  record->Style = style;
  record->Purpose = purpose;
  record->Number = number;
  record->Source = source;
  record->ErrorInfo = block;
  record->Language = textLanguage;
  SetLongText(record->Text, text);
  return SendBox(block, kServiceMessageBox, record.get(), sizeof *record, &record->Answer, false);
}

// The code err::kHostQuiet is answered with 2 without any request to the host. A null block is
// allowed and goes straight on to the message box.
int32_t CQELComponent::ErrorBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t purpose, int32_t style,
                                const std::string& text, uint16_t textLanguage) {
  // The host reported this failure itself and shows it.
  if (block && block->ErrorCode == err::kHostQuiet) return 2;
  return MessageBox(block, number, source, purpose, style, text, textLanguage);
}

// The language is asked for once here, for the record, and again inside LoadMessage for the text,
// both times with the same purpose. If the host does not answer, both fall back to the module
// language.
int32_t CQELComponent::MessageBoxById(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t messageNumber,
                                      const char* defaultText, int32_t purpose, int32_t style) {
  const uint16_t language = WorkstationLanguage(purpose);
  return MessageBox(block, number, source, purpose, style, LoadMessage(messageNumber, defaultText, purpose), language);
}

// Sends a dialog the caller has already filled and turns the cancel answer into an exception. With
// cancelAnswer 2 and code 77, an answer of 1 is returned, while an answer of 2 raises ErrorCode
// 77. A failed request returns 0 and never counts as a cancel, even if cancelAnswer is 0.
int32_t CQELComponent::RunDialog(__QEL_ERROR_INFO* block, QEL_DIALOG_BOX& dialog, int32_t cancelAnswer,
                                 uint32_t& code) {
  InitRequest request{};
  int32_t answer = 0;
  try {
    SendServiceRequest(kServiceDialogBox, &dialog, sizeof dialog, request);
    answer = dialog.Answer;
  } catch (const ErrorCode&) {
    if (block) CopyBlock(*block, request.Error);
    return 0;
  } catch (const std::exception&) {
    if (block) CopyBlock(*block, request.Error);
    return 0;
  }
  // This stands outside the try block, since the handler for ErrorCode above would otherwise
  // swallow the cancel and return 0.
  if (answer == cancelAnswer) throw ErrorCode{code};
  return answer;
}

namespace {
// Clears the whole record first, so Answer starts at 0 and whatever the caller put there before is
// lost. Texts are cut to 1024 characters and captions to 128.
void FillDialog(QEL_DIALOG_BOX& dialog, const std::string& caption, uint16_t captionLanguage, const std::string& text,
                uint16_t textLanguage, int32_t purpose, int32_t buttons, int32_t option1, int32_t option2) {
  std::memset(&dialog, 0, sizeof dialog);
  dialog.Buttons = buttons;
  dialog.Purpose = purpose;
  dialog.TextLanguage = textLanguage;
  SetLongText(dialog.Text, text);
  dialog.CaptionLanguage = captionLanguage;
  SetShortText(dialog.Caption, caption);
  dialog.Hundred = 100;
  dialog.Option1 = option1;
  dialog.Option2 = option2;
}
}  // namespace

int32_t CQELComponent::DialogBox(__QEL_ERROR_INFO* block, const std::string& caption, uint16_t captionLanguage,
                                 const std::string& text, uint16_t textLanguage, int32_t purpose, int32_t buttons,
                                 int32_t option1, int32_t option2) {
  auto dialog = std::make_unique<QEL_DIALOG_BOX>();
  FillDialog(*dialog, caption, captionLanguage, text, textLanguage, purpose, buttons, option1, option2);
  return SendBox(block, kServiceDialogBox, dialog.get(), sizeof *dialog, &dialog->Answer, true);
}

// Both texts are loaded for the given purpose, but their language fields are sent as 0, unlike in
// MessageBoxById.
int32_t CQELComponent::DialogBoxById(__QEL_ERROR_INFO* block, int32_t captionNumber, const char* captionDefault,
                                     int32_t textNumber, const char* textDefault, int32_t purpose, int32_t buttons,
                                     int32_t option1, int32_t option2) {
  const std::string caption = LoadMessage(captionNumber, captionDefault, purpose);
  const std::string text = LoadMessage(textNumber, textDefault, purpose);
  return DialogBox(block, caption, 0, text, 0, purpose, buttons, option1, option2);
}

int32_t CQELComponent::DialogBoxWithParameters(__QEL_ERROR_INFO* block, const std::string& caption,
                                               uint16_t captionLanguage, const std::string& text, uint16_t textLanguage,
                                               const std::string& parameters, uint16_t parameterLanguage,
                                               int32_t option1, int32_t option2, int32_t, int32_t buttons) {
  auto record = std::make_unique<QEL_DIALOG_BOX_PARAMS>();
  std::memset(record.get(), 0, sizeof *record);
  // Must run before the insertion below, because it clears the dialog and writes the text that the
  // parameters go into.
  FillDialog(record->Dialog, caption, captionLanguage, text, textLanguage, 0, buttons, option1, option2);
  record->ParamLanguage = parameterLanguage ? parameterLanguage : ModuleLanguageID();
  SetShortText(record->ParamText, parameters);
  // The insertion takes the full parameter string, whereas the copy in ParamText is cut to 128
  // characters. The size passed is that of the whole text field, and the next statement makes sure
  // the result is terminated.
  HostLibs().QELStrIns(record->Dialog.Text, parameters.c_str(), sizeof record->Dialog.Text);
  record->Dialog.Text[sizeof record->Dialog.Text - 1] = 0;
  return SendBox(block, kServiceDialogBoxParams, record.get(), sizeof *record, &record->Dialog.Answer, true);
}

// Loads both texts with the default purpose of LoadMessage, as this variant takes none from its
// caller.
int32_t CQELComponent::DialogBoxWithParametersById(__QEL_ERROR_INFO* block, int32_t captionNumber,
                                                   const char* captionDefault, int32_t textNumber,
                                                   const char* textDefault, const std::string& parameters,
                                                   uint16_t parameterLanguage, int32_t option1, int32_t option2,
                                                   int32_t option3, int32_t buttons) {
  const std::string caption = LoadMessage(captionNumber, captionDefault);
  const std::string text = LoadMessage(textNumber, textDefault);
  return DialogBoxWithParameters(block, caption, 0, text, 0, parameters, parameterLanguage, option1, option2, option3,
                                 buttons);
}

}  // namespace qel
