#pragma once
// What a component offers the code that works for it: who it is, its
// operation log, message texts in the workstation's language, its boxes and
// dialogs, and its requests to the host. CQELComponent implements it; the
// driver commands and the context of the operation handlers use it, so that
// they are tested with a component of the test's own.
#include <cstdint>
#include <initializer_list>
#include <string>

#if defined(_WIN32)
// <windows.h> maps MessageBox and DialogBox to their A/W names; take it in
// first and drop those two so the operation names stay the same in every file.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef MessageBox
#undef DialogBox
#endif

#include "framework/error_codes.h"
#include "qel/host_records.h"

namespace qel {

// Replaces the %s placeholders of a message text in order; the text is data
// from the message file, never a format.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values);

class ComponentServices {
 public:
  // The component's ObjectID, and the host's main window.
  virtual int32_t Id() const = 0;
  virtual uint32_t MainWindow() const = 0;

  // Operation log line (service request 14); a host failure is shown, not raised.
  virtual void WriteLog(const std::string& message) = 0;
  // Workstation language for a purpose (service request 21), the module's on failure.
  virtual uint16_t WorkstationLanguage(int32_t purpose) = 0;
  // Message text in the workstation language of the purpose, or the default.
  virtual std::string LoadMessage(int32_t number, const char* defaultText, int32_t purpose = 0) = 0;
  // The failure's message text with its %s placeholders filled in order.
  std::string FailureText(const FiscalError& failure, std::initializer_list<std::string> values) {
    return FillPlaceholders(LoadMessage(failure.message, failure.text), values);
  }

  // ---- boxes and dialogs; the answer, 0 when the host did not show it ----
  virtual int32_t MessageBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t purpose, int32_t style,
                             const std::string& text, uint16_t textLanguage) = 0;
  virtual int32_t ErrorBox(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t purpose, int32_t style,
                           const std::string& text, uint16_t textLanguage) = 0;
  virtual int32_t MessageBoxById(__QEL_ERROR_INFO* block, int32_t number, int32_t source, int32_t messageNumber,
                                 const char* defaultText, int32_t purpose, int32_t style) = 0;
  virtual int32_t DialogBox(__QEL_ERROR_INFO* block, const std::string& caption, uint16_t captionLanguage,
                            const std::string& text, uint16_t textLanguage, int32_t purpose, int32_t buttons,
                            int32_t option1, int32_t option2) = 0;
  virtual int32_t DialogBoxById(__QEL_ERROR_INFO* block, int32_t captionNumber, const char* captionDefault,
                                int32_t textNumber, const char* textDefault, int32_t purpose, int32_t buttons,
                                int32_t option1, int32_t option2) = 0;
  virtual int32_t DialogBoxWithParameters(__QEL_ERROR_INFO* block, const std::string& caption, uint16_t captionLanguage,
                                          const std::string& text, uint16_t textLanguage, const std::string& parameters,
                                          uint16_t parameterLanguage, int32_t option1, int32_t option2, int32_t option3,
                                          int32_t buttons) = 0;
  virtual int32_t DialogBoxWithParametersById(__QEL_ERROR_INFO* block, int32_t captionNumber,
                                              const char* captionDefault, int32_t textNumber, const char* textDefault,
                                              const std::string& parameters, uint16_t parameterLanguage,
                                              int32_t option1, int32_t option2, int32_t option3, int32_t buttons) = 0;

  // ---- requests to the host ----
  // Fills a fresh InitRequest for the service request and sends it. A refusal
  // writes Result -2, code 1, class 4 into request.Error (the host's text and
  // tag stay) and raises 1; a failure without a host code writes -2, 0x1A,
  // class 3 and raises 0x1A; otherwise the host's code is raised.
  virtual void SendServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) = 0;
  // The same, the host's answer not judged: whether the host took the request.
  virtual bool PostServiceRequest(int32_t mode, void* data, uint32_t dataSize, InitRequest& request) = 0;
  // Fills a fresh PerformRequest for the host operation and sends it; a failure
  // without a host code writes and raises noCodeError.
  virtual void SendPerformRequest(int32_t operationId, void* data, uint32_t dataSize, PerformRequest& request,
                                  uint32_t noCodeError) = 0;

 protected:
  ~ComponentServices() = default;  // never deleted through this interface
};

}  // namespace qel
